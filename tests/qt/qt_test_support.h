// The Qt tests' common ground: one QApplication on the offscreen platform for
// the whole run, and a fixture that installs a fresh Qt backend per test.
#pragma once

#include <gtest/gtest.h>

#include <QImage>
#include <QRect>

#include <memory>
#include <vector>

#include "platform/platform.h"
#include "platform/qt/qt_backend.h"

namespace qttest {

// Creates the application on first use (offscreen unless a platform was chosen).
void EnsureApplication();

// Everything in the queue now, in order.
std::vector<platform::Message> TakeMessages();

// A plain window that records what is dispatched to it.
class PlainWindow : public platform::Window {
 public:
  void HandleMessage(const platform::Message& message) override {
    received.push_back(message);
    DefaultHandling(message);
  }
  void OnNativeDestroyed() override { ++destroyedNotices; }
  std::vector<platform::Message> received;
  int destroyedNotices = 0;
};

class QtBackendTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  platform::qt::QtBackend& backend() { return *backend_; }

 private:
  std::unique_ptr<platform::qt::QtBackend> backend_;
};

// Pixels of an image that are not white.
bool IsInk(QRgb pixel);
// The smallest rectangle holding every non-white pixel of the image inside area (empty: none).
QRect InkBounds(const QImage& image, const QRect& area);

}  // namespace qttest
