/*
 * Gives the Qt tests one shared application and each fixture test a fresh backend on an empty
 * message queue, with helpers to drain that queue and to find non-white pixels.
 */
#include "tests/qt/qt_test_support.h"

#include <QApplication>

#include <clocale>
#include <cstdlib>

namespace qttest {

void EnsureApplication() {
  static QApplication* app = [] {
    // The final 0 keeps a platform already set in the environment; Qt reads the variable while the
    // application is constructed.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // QApplication keeps referring to argc and argv, so they must live as long as it does.
    static int argc = 1;
    static char name[] = "test_qt";
    static char* argv[] = {name, nullptr};
    // Never deleted: it must outlive every static that Qt tears down at exit.
    auto* created = new QApplication(argc, argv);
    // On Unix the constructor adopts the environment's locale; this puts the C locale back.
    std::setlocale(LC_ALL, "C");
    return created;
  }();
  (void)app;
}

std::vector<platform::Message> TakeMessages() {
  std::vector<platform::Message> messages;
  platform::Message m;
  while (platform::PeekMessage(m)) messages.push_back(m);
  return messages;
}

void QtBackendTest::SetUp() {
  EnsureApplication();
  platform::ClearMessageQueue();
  backend_ = std::make_unique<platform::qt::QtBackend>();
  platform::InstallBackend(backend_.get());
}

void QtBackendTest::TearDown() {
  platform::ClearMessageQueue();
  // Uninstalled before it is destroyed, so the platform layer is not left with a dangling pointer.
  platform::InstallBackend(nullptr);
  backend_.reset();
}

bool IsInk(QRgb pixel) { return (pixel & 0xFFFFFF) != 0xFFFFFF; }

QRect InkBounds(const QImage& image, const QRect& area) {
  QRect bounds;
  // Clipping keeps pixel() within the image; an empty overlap skips the loops and gives an empty
  // result.
  const QRect clipped = area & image.rect();
  for (int y = clipped.top(); y <= clipped.bottom(); ++y)
    for (int x = clipped.left(); x <= clipped.right(); ++x)
      if (IsInk(image.pixel(x, y))) bounds |= QRect(x, y, 1, 1);
  return bounds;
}

}  // namespace qttest
