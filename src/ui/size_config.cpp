/*
 * Fills the shared static sizes of MySize from a window's size or from a given size and insets.
 * Each sizeN becomes N times a height factor, and the initialized flag is set last.
 */
#include "ui/size_config.h"
#include <QWidget>

void MySize::init(const QWidget *context) {
    const QWidget *window = context ? context->window() : nullptr;
    // With no context or no window, every value keeps what it had and the initialized flag stays
    // false.
    if (!window) return;
    init(QSizeF(window->size()), {});
}

void MySize::init(const QSizeF &size, const QMarginsF &insets) {
    screenWidth = size.width();
    screenHeight = size.height();
    safeWidth = screenWidth - insets.left() - insets.right();
    safeHeight = screenHeight - insets.top() - insets.bottom();
    double f = safeHeight / 820.0;
    // Short screens shrink less than in proportion: a safe height of 410 gives 0.5, raised to 0.5
    // + 0.25 = 0.75. Heights of 820 or more scale linearly.
    if (f < 1) f = f + (1 - f) * (1 - f);
    scaleFactorHeight = f;
    double *sizes[] = {&size0,  &size2,  &size4,  &size5,  &size6,  &size8,   &size10,  &size12,  &size14,
                       &size16, &size18, &size20, &size22, &size24, &size28,  &size30,  &size32,  &size36,
                       &size40, &size48, &size50, &size60, &size80, &size100, &size120, &size160};
    // These factors must stay in the same order and count as the pointers above, since both are
    // walked by one index.
    const int n[] = {0, 2, 4, 5, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24, 28, 30, 32, 36, 40, 48, 50, 60, 80, 100, 120, 160};
    for (size_t i = 0; i < std::size(n); ++i) *sizes[i] = n[i] * f;
    initialized = true;
}
