#include "platform/gtk/question_box.hpp"

#include <gtk/gtk.h>

#include <utility>

namespace zelvor::gtk {
namespace {

// Open boxes per owner: the owner takes no input while any of its boxes is
// open, the way an owned modal box disables its owner on Windows.
constexpr char kOpenBoxesKey[] = "zelvor-open-question-boxes";

void changeOpenBoxes(GtkWidget* owner, int delta) {
  const int open = GPOINTER_TO_INT(g_object_get_data(G_OBJECT(owner), kOpenBoxesKey)) + delta;
  g_object_set_data(G_OBJECT(owner), kOpenBoxesKey, GINT_TO_POINTER(open));
  gtk_widget_set_sensitive(owner, open == 0);
}

struct OpenBox {
  std::move_only_function<void(bool)> answer;
  GtkWidget* owner = nullptr;  // our reference, or null

  void settle(bool accepted) {
    if (!answer) return;
    auto once = std::exchange(answer, nullptr);
    once(accepted);
  }
};

void onResponse(GtkDialog* dialog, gint response, OpenBox* box) {
  // Yes, or the first custom button; Esc and the close button give DELETE_EVENT.
  box->settle(response == GTK_RESPONSE_YES || response == GTK_RESPONSE_OK || response == GTK_RESPONSE_ACCEPT);
  gtk_widget_destroy(GTK_WIDGET(dialog));
}

// Every way a box goes ends here, the owner's destruction included.
void onDestroy(GtkWidget*, OpenBox* box) {
  box->settle(false);
  if (box->owner != nullptr) {
    changeOpenBoxes(box->owner, -1);
    g_object_unref(box->owner);
  }
  delete box;
}

GtkMessageType messageType(QuestionBoxRequest::Icon icon) {
  switch (icon) {
    case QuestionBoxRequest::Icon::Warning: return GTK_MESSAGE_WARNING;
    case QuestionBoxRequest::Icon::Error: return GTK_MESSAGE_ERROR;
    case QuestionBoxRequest::Icon::Info: return GTK_MESSAGE_INFO;
  }
  return GTK_MESSAGE_INFO;
}

}  // namespace

void showQuestionBox(const QuestionBoxRequest& request, std::move_only_function<void(bool)> answer) {
  GtkWindow* owner = request.owner != nullptr ? GTK_WINDOW(request.owner) : nullptr;
  const bool custom = request.buttonLabels.has_value();
  GtkWidget* dialog =
      gtk_message_dialog_new(owner, GTK_DIALOG_DESTROY_WITH_PARENT, messageType(request.icon),
                             custom ? GTK_BUTTONS_NONE : GTK_BUTTONS_YES_NO, "%s", request.message.c_str());
  gtk_window_set_title(GTK_WINDOW(dialog), request.title.c_str());
  gint accept = GTK_RESPONSE_YES;
  if (custom) {
    accept = GTK_RESPONSE_ACCEPT;
    gtk_dialog_add_button(GTK_DIALOG(dialog), request.buttonLabels->first.c_str(), GTK_RESPONSE_ACCEPT);
    gtk_dialog_add_button(GTK_DIALOG(dialog), request.buttonLabels->second.c_str(), GTK_RESPONSE_REJECT);
  }
  // As on Windows, the accepting button is the default: Return answers yes.
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), accept);

  // A group of its own keeps this box's modal grab away from other open
  // boxes, so each can be answered while the others wait.
  GtkWindowGroup* group = gtk_window_group_new();
  gtk_window_group_add_window(group, GTK_WINDOW(dialog));
  g_object_unref(group);
  gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);

  auto* box = new OpenBox{std::move(answer), nullptr};
  if (owner != nullptr) {
    box->owner = GTK_WIDGET(g_object_ref(owner));
    changeOpenBoxes(box->owner, +1);
  }
  g_signal_connect(dialog, "response", G_CALLBACK(&onResponse), box);
  g_signal_connect(dialog, "destroy", G_CALLBACK(&onDestroy), box);
  gtk_widget_show(dialog);
  if (GtkWidget* button = gtk_dialog_get_widget_for_response(GTK_DIALOG(dialog), accept)) gtk_widget_grab_focus(button);
}

}  // namespace zelvor::gtk
