#pragma once
// The address and office editors of the card editor: one torvel_cart_adress per address of the
// open card, holding one torvel_cart_office per office, each office one row per contact. They
// only show texts and hand them back; every change of structure is asked of the window through
// an event, and the window rebuilds them from the card file.
//
// Positions are pixels of the control; rows are 24 px high and stand 6 px apart.

#include <QWidget>

#include <functional>
#include <string>
#include <vector>

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace torvel_editor {

class torvel_cart_office : public QWidget {
 public:
  // The hidden template row; row r of the office starts 6 px below row r-1.
  static constexpr int kTemplateRowTop = 145;
  static constexpr int kRowHeight = 24;
  static constexpr int kGap = 6;

  struct Events {
    std::function<void()> OfficeDelete;
    std::function<void(int row)> ContactDelete;
    std::function<void()> ContactAdd;
  };

  explicit torvel_cart_office(QWidget* parent = nullptr);

  Events& events() { return events_; }
  void LoadOffice(const std::string& name, const std::string& hours);
  // A kind is chosen without regard to case; one of none of the eleven leaves the row unchosen.
  void LoadContact(const std::string& kind, const std::string& value, const std::string& comment);
  void Resize();
  void SetColor(const QColor& colour);
  void GetOffice(std::string& name, std::string& hours, std::vector<std::string>& kinds,
                 std::vector<std::string>& values, std::vector<std::string>& comments) const;

  int RowCount() const { return static_cast<int>(rows_.size()); }
  struct Row {
    QComboBox* kind;
    QLineEdit* value;
    QLineEdit* comment;
    QPushButton* remove;
  };
  const Row& row(int r) const { return rows_.at(static_cast<std::size_t>(r - 1)); }  // 1-based
  QPlainTextEdit* nameBox() const { return tName_; }
  QPlainTextEdit* hoursBox() const { return tWork_; }
  QPushButton* deleteButton() const { return cmdDel_; }
  QPushButton* addContactButton() const { return cmdAddContact_; }

 private:
  Events events_;
  QPushButton* cmdDel_;
  QPushButton* cmdAddContact_;
  QPlainTextEdit* tName_;
  QPlainTextEdit* tWork_;
  std::vector<Row> rows_;
};

class torvel_cart_adress : public QWidget {
 public:
  static constexpr int kWidth = 1000;
  static constexpr int kPosYBottom = 154;  // the bottom of the Y box, where an address ends without offices

  struct Events {
    std::function<void()> AdressDelete;
    std::function<void(int office)> OfficeDelete;
    std::function<void(int office, int contact)> ContactDelete;
    std::function<void()> OfficeAdd;
    std::function<void(int office)> ContactAdd;
    std::function<void(int office, const std::string& name, const std::string& hours,
                       const std::vector<std::string>& kinds, const std::vector<std::string>& values,
                       const std::vector<std::string>& comments)>
        OfficeSave;
  };

  explicit torvel_cart_adress(QWidget* parent = nullptr);

  Events& events() { return events_; }
  void LoadAdress(const std::string& idx, const std::string& address, const std::string& note,
                  const std::string& x, const std::string& y);
  void LoadOffice(const std::string& name, const std::string& hours);
  void LoadContact(const std::string& kind, const std::string& value, const std::string& comment);
  void ResizeOffice();
  void ResizeAdress();
  void SetColor(const QColor& colour);
  void GetAdress(std::string& idx, std::string& address, std::string& note, std::string& x, std::string& y) const;
  void GetOffices();

  int OfficeCount() const { return static_cast<int>(offices_.size()); }
  torvel_cart_office& office(int k) const { return *offices_.at(static_cast<std::size_t>(k - 1)); }  // 1-based
  QLineEdit* idxBox() const { return tAdress_; }
  QLineEdit* posXBox() const { return tAdressPosX_; }
  QLineEdit* posYBox() const { return tAdressPosY_; }
  QPushButton* deleteButton() const { return cmdDel_; }
  QPushButton* addOfficeButton() const { return cmdAddOffice_; }

 private:
  Events events_;
  QPushButton* cmdDel_;
  QPushButton* cmdAddOffice_;
  QLineEdit* tAdress_;
  QLineEdit* tAdressConv_;
  QLineEdit* tName_;
  QLineEdit* tAdressPosX_;
  QLineEdit* tAdressPosY_;
  std::vector<torvel_cart_office*> offices_;
};

// Text between the toolkit's boxes and system text.
QString ToQ(const std::string& text);
std::string FromQ(const QString& text);

}  // namespace torvel_editor
