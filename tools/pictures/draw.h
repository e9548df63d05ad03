#pragma once
// The drawing kit of the program's pictures: the palette of docs/look.md, captions in Liberation
// Sans, glyphs of the Fork Awesome icon font looked up by their names, and the button faces shared
// by every state picture. Everything is drawn as antialiased vector paths, so that one run gives
// the same pixels as the next.

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QRectF>
#include <QString>

#include <stdexcept>
#include <string>

namespace pictures {

// A picture that cannot be drawn as required: an entry with no drawing, a missing glyph or font.
class PictureError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Makes sure a toolkit application exists (headless), which fonts need; call before drawing.
void ensureToolkit();

namespace look {
inline const QColor kWindow{218, 234, 232};   // the main window's background
inline const QColor kInk{38, 50, 56};         // text and glyphs on light faces
inline const QColor kCaptionGrey{60, 64, 66}; // tab captions
inline const QColor kDimInk{150, 158, 160};   // text and glyphs of a disabled picture
inline const QColor kFace{246, 249, 248};     // light button face (top)
inline const QColor kFaceLow{214, 226, 223};  // light button face (bottom)
inline const QColor kEdge{120, 146, 142};     // button outline
inline const QColor kBlue{47, 109, 181};      // working days, the download button, links
inline const QColor kRed{201, 40, 45};        // days off, the close mark
inline const QColor kGreen{58, 158, 72};      // progress, ticks
inline const QColor kAmber{232, 150, 32};     // pressed keys, the sun
inline const QColor kLilac{150, 128, 176};    // the photo viewer
inline const QColor kKeyFace{78, 96, 112};    // keyboard keys
inline const QColor kKeyPressed{26, 40, 52};  // dark, so the program's light green letter reads
inline const QColor kPaper{255, 255, 255};    // the card page
inline const QColor kMapPaper{238, 238, 221}; // the map's ground behind the map buttons
}  // namespace look

enum class State { Normal, Pressed, Disabled };

// A picture of the given size, filled with `fill` (transparent when its alpha is 0), and a
// painter on it with antialiasing on.
QImage canvas(int width, int height, QColor fill);
void prepare(QPainter& p);

// The caption font at a pixel size (bold or regular Liberation Sans).
QFont captionFont(double pixels, bool bold);
// A caption centred (or as `align` says) in `box`, shrunk until it fits its width.
void caption(QPainter& p, const QRectF& box, const QString& text, QColor colour, double pixels, bool bold = true,
             Qt::Alignment align = Qt::AlignCenter);
// The same caption as a path (for embossing or outlining).
QPainterPath captionPath(const QRectF& box, const QString& text, double pixels, bool bold,
                         Qt::Alignment align = Qt::AlignCenter);

// The outline of an icon-font glyph by its name ("phone", "arrow-left"), fitted into `box` with
// its aspect kept and centred. A name the icon set lacks throws PictureError.
QPainterPath glyph(const std::string& name, const QRectF& box);
void drawGlyph(QPainter& p, const std::string& name, const QRectF& box, QColor colour);

// A rounded button face in a state: light gradient, outline, a pressed face sunk and darker, a
// disabled face grey. `face` tints the gradient (look::kFace for the plain light button).
void buttonFace(QPainter& p, const QRectF& box, double radius, QColor face, State state);
// The ink of the content on a button face in a state.
QColor inkFor(State state, QColor normal = look::kInk);

// Colours mixed: t = 0 gives a, t = 1 gives b.
QColor mix(QColor a, QColor b, double t);

}  // namespace pictures
