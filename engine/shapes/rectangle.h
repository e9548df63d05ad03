#pragma once
// CVTXRectangle: a rectangle turned by any angle, given by its four corners in drawing order
// (c0→c1 the width edge, c1→c2 the height edge; unrotated c0 is the top left). Drawn filled and
// outlined like a polygon, or, with a picture file, showing that picture stretched into its
// corners: the photo thumbnails and landmarks of the map.
//
// Picture files may start with an alias; relative paths resolve against the folder of the
// document (or of the file the rectangle was read from). Unknown aliases and unreadable pictures
// are logged and leave a plain rectangle.

#include "engine/shapes/object.h"

#include <QImage>

#include <array>
#include <string>

class CVTXRectangle : public CVTXObject {
 public:
  std::string_view archiveClassName() const override { return "CVTXRectangle"; }
  void Serialize(platform::sys::Archive& archive) override;

  // --- corners ---
  const std::array<CDPoint, 4>& GetContur() const { return corners_; }
  const std::array<CDPoint, 4>& GetOrigin() const { return corners_; }
  virtual void SetContur(const std::array<CDPoint, 4>& corners);
  // Axis-parallel corners from a rectangle, sorted; the angle stays.
  virtual void SetRect(const CDRect& r);
  // Corner i (0..3); others answer corner 0.
  virtual CDPoint GetCorner(int i) const;
  // Moves one corner while the opposite corner and the rotation stay; a corner that would cross
  // to the other side of the opposite one does not move.
  virtual void SetCorner(int i, const CDPoint& p);
  virtual double GetWidth() const;
  virtual void SetWidth(double w);
  virtual double GetHeight() const;
  virtual void SetHeight(double h);
  virtual void SetOrigin(const CDPoint& p);

  bool GetClockWise() const { return clockwise_ != 0; }
  void SetClockWise(bool on);

  // --- picture ---
  const std::string& GetFileName() const { return fileName_; }
  void SetFileName(const std::string& path);
  // (Re)loads the picture from the file.
  void Load();
  // The path with its alias resolved; empty (and logged) for an unknown alias.
  std::string ResolveAlias(const std::string& path) const;
  const QImage& GetPicture() const { return picture_; }

  // --- shape operations ---
  // New parameters may change the pen width or the font, and so the area.
  void SetPrivateVP(const CVTXDrawParameters* vp) override;
  KvtClassEnum GetClassId() const override { return ciRectangle; }
  CDRect GetPureRect() const override;
  double GetContourWidth() const override;
  void DrawPlus(platform::gfx::Canvas& canvas, const QPointF& origin, const CDRect* clip,
                const VTXGlobalNS::DrawPlusParams& params, const TRANSINFO* placement, bool printing) override;
  void DrawWF(platform::gfx::Canvas& canvas, const CPoint& origin, const CDRect* clip, const TRANSINFO* placement,
              const platform::gfx::Pen& pen) override;
  void Move(const CDSize& d) override;
  void Rotate(double angle, const CDPoint& centre) override;
  void Transform(const TRANSINFO& t, const CDPoint& centre) override;
  bool HitTest(const CDPoint& p) override;
  void RecalcArea() override;
  bool AutoCheck() const override { return true; }
  CVTXObject* Clone(CVTXObject* target, CloneMap* map) const override;

 protected:
  // Reads the corners, the file and the flag, and loads the picture.
  void SerializeRectangle(platform::sys::Archive& archive);
  bool Drawable() const;
  bool ClipHides(const CDRect* clip) const { return clip && !GetArea().IntersectsRect(*clip); }
  // The rectangle's own corners through the placement, as device floats: where gradients run.
  bool DeviceCorners(const TRANSINFO* placement, const QPointF& origin, bool printing,
                     std::array<QPointF, 4>& out) const;

  std::array<CDPoint, 4> corners_{};

 private:
  void loadResolved(const std::string& resolved);
  std::string baseFolder() const;

  std::string fileName_;
  QImage picture_;
  std::int32_t clockwise_ = 0;
  // The folder of the file the rectangle was read from, for relative picture paths.
  std::string readFolder_;
};
