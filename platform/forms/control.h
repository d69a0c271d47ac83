// The window objects of the form layer: a window of this layer's class bound to a C++
// object, a child control with bounds and alignment, and a container that lays out its
// children.
#pragma once

#include <windows.h>

#include <cstdint>
#include <vector>

namespace shotfeed::forms {

class Form;
class Container;

// Window procedure of the layer's window class: routes each message to the object bound
// to the window. No exception leaves it.
LRESULT CALLBACK RoutingWindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

class Window;
// The object bound to a window of this layer's classes in this module; null for any
// other window.
Window* WindowFromHandle(HWND window) noexcept;

// A window of the layer's class and the object that answers its messages. The window
// lives until the object is destroyed or someone destroys the window; Handle() is null
// from then on.
class Window {
 public:
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;
  virtual ~Window();

  HWND Handle() const noexcept { return handle_; }

 protected:
  Window() = default;
  // Raises Exception when the window cannot be made. A null class name takes the
  // layer's common class.
  void CreateHandle(DWORD ex_style, DWORD style, HWND parent, int left, int top, int width, int height,
                    const wchar_t* class_name = nullptr);
  virtual LRESULT HandleMessage(UINT message, WPARAM wparam, LPARAM lparam);
  LRESULT DefaultMessage(UINT message, WPARAM wparam, LPARAM lparam);
  // Destroys the window now, before members that it still uses go.
  void DestroyHandle() noexcept;

 private:
  friend LRESULT CALLBACK RoutingWindowProc(HWND, UINT, WPARAM, LPARAM);
  HWND handle_ = nullptr;
};

// Only what the form's layout uses: the bottom edge and the client area.
enum class Align { None, Bottom, Client };

// A child window placed in a container. Bounds are in the container's client coordinates.
class Control {
 public:
  Control(const Control&) = delete;
  Control& operator=(const Control&) = delete;
  virtual ~Control();

  virtual HWND Handle() const noexcept = 0;
  Container* Parent() const noexcept { return parent_; }
  Form* ParentForm() const noexcept;

  Align GetAlign() const noexcept { return align_; }
  void SetAlign(Align align);
  RECT Bounds() const noexcept { return bounds_; }
  void SetBounds(int left, int top, int width, int height);
  // The colour used for this control's background: its own, or its parent's while
  // ParentColor is on (the default).
  uint32_t Color() const noexcept;
  void SetColor(uint32_t color);
  bool ParentColor() const noexcept { return parent_color_; }

  // Marks the control for repainting.
  virtual void Invalidate() noexcept;

 protected:
  explicit Control(Container* parent);
  // Moves the window to bounds_. A control without a window of its own repaints its
  // old and new place in the parent instead.
  virtual void PlaceWindow() noexcept;

 private:
  friend class Container;
  Container* parent_;
  Align align_ = Align::None;
  RECT bounds_{};
  uint32_t color_ = 0x8000000F;  // button face
  bool parent_color_ = true;
};

// A control without a window of its own: it draws itself into its parent's surface, at
// its bounds, when the parent paints.
class GraphicControl : public Control {
 public:
  HWND Handle() const noexcept override { return nullptr; }
  void Invalidate() noexcept override;
  // Draws into `dc`, whose origin is the control's top-left corner.
  virtual void Draw(HDC dc) = 0;
  // Draws into `area` of `dc` (logical units, any size) when a form is drawn scaled. A
  // control whose drawing loses detail when stretched draws itself again here from its
  // source; the others keep what the stretched copy of their drawing shows.
  virtual void DrawScaled(HDC /*dc*/, const RECT& /*area*/) {}
  // The part of the control that Draw covers entirely, in its own coordinates (empty:
  // none). The parent does not fill it first, so it is painted once and never flickers.
  virtual RECT OpaqueArea() const noexcept { return RECT{}; }

 protected:
  explicit GraphicControl(Container* parent) : Control(parent) {}
  void PlaceWindow() noexcept override;
};

// A control that holds controls and aligns them inside its alignment rectangle: bottom-
// aligned children from the bottom edge up, in order, then the client-aligned one in what
// is left.
class Container {
 public:
  virtual ~Container() = default;
  virtual HWND Handle() const noexcept = 0;
  virtual Form* AsForm() noexcept { return nullptr; }
  virtual Container* ParentContainer() const noexcept = 0;
  virtual uint32_t Color() const noexcept = 0;

  // Layout is held off while the level is above 0; the last EnableAlign aligns.
  void DisableAlign() noexcept { ++align_level_; }
  void EnableAlign();
  bool AlignDisabled() const noexcept { return align_level_ > 0; }
  void AlignControls();

 protected:
  // The client area less borders and bevels.
  virtual RECT AlignRect() const noexcept;
  // Draws the windowless children in creation order, each clipped to its bounds.
  void PaintGraphicControls(HDC dc);
  // Leaves out of `dc`'s clipping region what the windowless children cover entirely.
  void ExcludeOpaqueAreas(HDC dc) const noexcept;
  // Has the windowless controls of this container and of the containers in it draw
  // themselves again scaled: a point (x, y) of this container's client area goes to
  // (origin.x + x * scale_x, origin.y + y * scale_y) of `dc`. Child windows stay uncovered.
  void DrawGraphicControlsScaled(HDC dc, double origin_x, double origin_y, double scale_x, double scale_y);
  const std::vector<Control*>& Controls() const noexcept { return controls_; }

 private:
  friend class Control;
  std::vector<Control*> controls_;  // in creation order; not owned
  int align_level_ = 0;
};

}  // namespace shotfeed::forms
