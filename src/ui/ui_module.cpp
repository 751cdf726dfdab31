// The screens library; the visual kit and pages live beside this file.
namespace tillvoro::ui {
int moduleVersion() { return 1; }
}  // namespace tillvoro::ui
