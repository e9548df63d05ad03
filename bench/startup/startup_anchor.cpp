// The anchor of the start-up benchmark: a bare 1280 × 1024 window that paints one frame and writes
// the monotonic time of that frame to the file named by QELVAR_FIRST_FRAME_FILE, as the program's
// main window does.

#include <QApplication>
#include <QPainter>
#include <QWidget>

#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace {

class Window : public QWidget {
 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter(this).fillRect(rect(), QColor(218, 234, 232));
    if (done_) return;
    done_ = true;
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    if (const char* file = std::getenv("QELVAR_FIRST_FRAME_FILE"))
      if (std::FILE* out = std::fopen(file, "w")) {
        std::fprintf(out, "%lld\n", static_cast<long long>(now.tv_sec) * 1'000'000'000LL + now.tv_nsec);
        std::fclose(out);
      }
  }

 private:
  bool done_ = false;
};

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  Window window;
  window.resize(1280, 1024);
  window.show();
  return app.exec();
}
