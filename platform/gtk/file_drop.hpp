// File drops on the web view: files dragged over, dropped on or dragged out of
// the view become window events with their paths and the cursor position,
// and the engine never sees them (it would open the file in the view).
// Drags that start inside the view itself, or carry no URI list, stay the
// engine's. UI thread only.
#pragma once

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "shell/window_events.hpp"

typedef struct _GtkWidget GtkWidget;
typedef struct _GdkDragContext GdkDragContext;
typedef struct _GtkSelectionData GtkSelectionData;

namespace zelvor::gtk {

// Paths of the file: URIs in a text/uri-list; other items are skipped.
std::vector<std::string> filePathsFromUriList(const std::vector<std::string>& uris);

class FileDropTarget {
 public:
  using Raise = std::function<void(WindowEvent&)>;
  // `view` must outlive this object or be destroyed after it has been reset.
  FileDropTarget(GtkWidget* view, Raise raise);
  ~FileDropTarget();
  FileDropTarget(const FileDropTarget&) = delete;
  FileDropTarget& operator=(const FileDropTarget&) = delete;

 private:
  enum class Phase { Idle, Hovering, Dropping };
  enum class Request { Hover, Drop };

  bool isOurs(GdkDragContext* context) const;
  PhysicalPosition physical(int x, int y) const;
  void cancelPendingLeave();

  static int onMotion(GtkWidget*, GdkDragContext*, int x, int y, unsigned time, void* self);
  static int onDrop(GtkWidget*, GdkDragContext*, int x, int y, unsigned time, void* self);
  static void onLeave(GtkWidget*, GdkDragContext*, unsigned time, void* self);
  static void onDataReceived(GtkWidget*, GdkDragContext*, int x, int y, GtkSelectionData*, unsigned info, unsigned time,
                             void* self);

  GtkWidget* view_;
  Raise raise_;
  Phase phase_ = Phase::Idle;
  std::deque<Request> requests_;  // data requests not yet answered, in order
  PhysicalPosition position_;
  unsigned leaveSource_ = 0;
};

}  // namespace zelvor::gtk
