// A window for the X harness's own test: blue until it is clicked, then red; every key it receives
// is written at once, as UTF-8, to the file named on its command line.
#include <QApplication>
#include <QFile>
#include <QKeyEvent>
#include <QPainter>
#include <QWidget>

namespace {

class Probe : public QWidget {
 public:
  explicit Probe(const QString& keysFile) : keys_(keysFile) {
    keys_.open(QIODevice::WriteOnly | QIODevice::Truncate);
    setWindowTitle("xsession probe");
  }

 protected:
  void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), clicked_ ? Qt::red : Qt::blue); }
  void mousePressEvent(QMouseEvent*) override {
    clicked_ = true;
    update();
  }
  void keyPressEvent(QKeyEvent* e) override {
    QString text = e->text();
    if (e->key() == Qt::Key_Escape) text = "<Esc>";
    keys_.write(text.toUtf8());
    keys_.flush();
  }

 private:
  QFile keys_;
  bool clicked_ = false;
};

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  Probe probe(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString("/dev/null"));
  probe.setGeometry(100, 100, 300, 200);
  probe.show();
  return app.exec();
}
