/*
 * Turns GTK's drag signals on one widget into hover, drop and cancel window events. Motion and
 * drop only ask for the URI list and queue what the request was for; the data handler later takes
 * the oldest queued request to tell which event to raise. The phase limits a hover to one request
 * and shows a late answer whether the drag is still alive. A leave arms a one-shot source, which a
 * following motion or drop removes before it reports a cancellation.
 */
#include "platform/gtk/file_drop.hpp"

#include <gtk/gtk.h>

namespace zelvor::gtk {
namespace {

GdkAtom uriListAtom() { return gdk_atom_intern_static_string("text/uri-list"); }

}  // namespace

std::vector<std::string> filePathsFromUriList(const std::vector<std::string>& uris) {
  std::vector<std::string> paths;
  for (const std::string& uri : uris) {
    gchar* host = nullptr;
    // Null unless this is a file: URI. Escapes are decoded, so a%20b becomes "a b".
    gchar* path = g_filename_from_uri(uri.c_str(), &host, nullptr);
    // A file on another machine has no path here: skipped like other non-files.
    const bool local = host == nullptr || g_ascii_strcasecmp(host, "localhost") == 0 ||
                       g_ascii_strcasecmp(host, g_get_host_name()) == 0;
    if (path != nullptr && local) paths.emplace_back(path);
    g_free(path);
    g_free(host);
  }
  return paths;
}

FileDropTarget::FileDropTarget(GtkWidget* view, Raise raise) : view_(view), raise_(std::move(raise)) {
  // Connected before the view's class handlers run (all are run-last), so a
  // handled drag never reaches the engine.
  g_signal_connect(view_, "drag-motion", G_CALLBACK(&FileDropTarget::onMotion), this);
  g_signal_connect(view_, "drag-drop", G_CALLBACK(&FileDropTarget::onDrop), this);
  g_signal_connect(view_, "drag-leave", G_CALLBACK(&FileDropTarget::onLeave), this);
  g_signal_connect(view_, "drag-data-received", G_CALLBACK(&FileDropTarget::onDataReceived), this);
}

FileDropTarget::~FileDropTarget() {
  // The pending source carries a bare pointer to this object, so it has to go along with the
  // signal handlers.
  cancelPendingLeave();
  g_signal_handlers_disconnect_by_data(view_, this);
}

bool FileDropTarget::isOurs(GdkDragContext* context) const {
  // A drag from another application has no source widget here, so it passes this line and is
  // judged by its targets.
  if (gtk_drag_get_source_widget(context) == view_) return false;  // a drag inside the page
  for (GList* t = gdk_drag_context_list_targets(context); t != nullptr; t = t->next)
    if (GDK_POINTER_TO_ATOM(t->data) == uriListAtom()) return true;
  return false;
}

PhysicalPosition FileDropTarget::physical(int x, int y) const {
  // GTK reports logical pixels: at scale 2, (100, 40) becomes (200, 80).
  const int scale = gtk_widget_get_scale_factor(view_);
  return PhysicalPosition{x * scale, y * scale};
}

void FileDropTarget::cancelPendingLeave() {
  if (leaveSource_ != 0) g_source_remove(leaveSource_);
  leaveSource_ = 0;
}

int FileDropTarget::onMotion(GtkWidget* widget, GdkDragContext* context, int x, int y, unsigned time, void* self) {
  auto* target = static_cast<FileDropTarget*>(self);
  if (!target->isOurs(context)) return FALSE;
  target->cancelPendingLeave();
  target->position_ = target->physical(x, y);
  // Motion repeats as the pointer moves, but the paths are asked for once per hover.
  if (target->phase_ == Phase::Idle) {
    target->phase_ = Phase::Hovering;
    target->requests_.push_back(Request::Hover);
    gtk_drag_get_data(widget, context, uriListAtom(), time);  // the paths for the hover event
  }
  gdk_drag_status(context, GDK_ACTION_COPY, time);
  return TRUE;
}

int FileDropTarget::onDrop(GtkWidget* widget, GdkDragContext* context, int x, int y, unsigned time, void* self) {
  auto* target = static_cast<FileDropTarget*>(self);
  if (!target->isOurs(context)) return FALSE;
  target->cancelPendingLeave();
  target->position_ = target->physical(x, y);
  // Not Idle, so a hover answer still due raises its event first: with Hover and Drop queued, the
  // first answer reports hovering and the second the drop.
  target->phase_ = Phase::Dropping;
  target->requests_.push_back(Request::Drop);
  gtk_drag_get_data(widget, context, uriListAtom(), time);
  return TRUE;
}

void FileDropTarget::onLeave(GtkWidget* widget, GdkDragContext* context, unsigned, void* self) {
  auto* target = static_cast<FileDropTarget*>(self);
  if (target->phase_ != Phase::Hovering || !target->isOurs(context)) return;
  g_signal_stop_emission_by_name(widget, "drag-leave");
  // GTK sends a leave right before every drop; only a leave that no drop
  // follows within this round of the loop is a cancellation.
  target->cancelPendingLeave();
  target->leaveSource_ = g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        auto* t = static_cast<FileDropTarget*>(data);
        // Cleared first, as returning G_SOURCE_REMOVE ends the source and a later
        // cancelPendingLeave must not remove a dead id.
        t->leaveSource_ = 0;
        t->phase_ = Phase::Idle;
        WindowEvent event = window_event::FileDropCancelled{};
        t->raise_(event);
        return G_SOURCE_REMOVE;
      },
      target, nullptr);
}

void FileDropTarget::onDataReceived(GtkWidget* widget, GdkDragContext* context, int, int, GtkSelectionData* selection,
                                    unsigned, unsigned time, void* self) {
  auto* target = static_cast<FileDropTarget*>(self);
  if (target->requests_.empty() || !target->isOurs(context)) return;
  g_signal_stop_emission_by_name(widget, "drag-data-received");
  // Answers come in request order: a hover's answer may still be on its way when the drop comes.
  const Request request = target->requests_.front();
  target->requests_.pop_front();

  std::vector<std::string> uris;
  // When no URIs can be read the list is null, and the event goes out with no paths.
  if (gchar** list = gtk_selection_data_get_uris(selection); list != nullptr) {
    for (gchar** u = list; *u != nullptr; ++u) uris.emplace_back(*u);
    g_strfreev(list);
  }
  std::vector<std::string> paths = filePathsFromUriList(uris);

  if (request == Request::Drop) {
    target->phase_ = Phase::Idle;
    // Success without deletion, matching the copy action granted in onMotion: the source keeps its
    // files.
    gtk_drag_finish(context, TRUE, FALSE, time);
    WindowEvent event = window_event::FileDropped{std::move(paths), target->position_};
    target->raise_(event);
  } else if (target->phase_ != Phase::Idle) {
    // An answer that arrives after the cancellation raises nothing, yet its request has been
    // popped, which keeps the queue in step.
    WindowEvent event = window_event::FileDropHovered{std::move(paths), target->position_};
    target->raise_(event);
  }
}

}  // namespace zelvor::gtk
