#pragma once
#include <QMargins>
#include <QSizeF>

class QWidget;

// Screen-size values shared by all screens, filled by the splash from the
// window's size; sizeN = N x scaleFactorHeight.
class MySize {
public:
    // From the widget's window: its size, less the screen insets it does not own.
    static void init(const QWidget *context);
    static void init(const QSizeF &size, const QMarginsF &insets = {});
    static bool isInitialized() { return initialized; }

    static inline double screenWidth = 0, screenHeight = 0, safeWidth = 0, safeHeight = 0;
    static inline double scaleFactorHeight = 1;
    static inline double size0 = 0, size2 = 2, size4 = 4, size5 = 5, size6 = 6, size8 = 8, size10 = 10,
                         size12 = 12, size14 = 14, size16 = 16, size18 = 18, size20 = 20, size22 = 22,
                         size24 = 24, size28 = 28, size30 = 30, size32 = 32, size36 = 36, size40 = 40,
                         size48 = 48, size50 = 50, size60 = 60, size80 = 80, size100 = 100,
                         size120 = 120, size160 = 160;
    // N x scaleFactorHeight for any N.
    static double size(double n) { return n * scaleFactorHeight; }

private:
    static inline bool initialized = false;
};
