// gtk_user_interface.cpp - the user interface of GTK 3 dialogs on a Linux
// desktop: the version dialog, the progress dialog with its cancel
// question, the link notice and the message boxes, laid out like the
// Windows templates and filled from the same string table.
//
// Threads: GTK belongs to the thread that created this interface, the UI
// thread that runs the flow, and nothing else ever calls into it. The
// operation's worker only publishes counters that the flow polls. The
// cancel question, which on Windows is a box on a thread of its own, is
// here a window of the UI thread without owner: the flow keeps pumping the
// progress dialog while it is open, and that pumping also serves the
// question, so the progress goes on updating while the user answers.
#include <gtk/gtk.h>

#include <clocale>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>

#include "base/exception_edge.h"
#include "base/wide_text.h"
#include "platform/termination.h"
#include "ui/posix/native_user_interface.h"
#include "ui/string_table.h"
#include "ui/web_link.h"

namespace orb::ui {
namespace {

// How often an open modal window looks whether the program is asked to end.
constexpr guint kTerminationLookMilliseconds = 200;
// Widths in pixels, after the Windows templates at their usual fonts.
constexpr int kButtonWidth = 88;
constexpr int kProgressWidth = 334;  // the progress bar and the lines above it
constexpr int kLinkMinWidth = 222;   // the link notice's message and link

// The program's texts use CR LF line breaks, as the Windows controls do.
std::string Utf8(const std::wstring& text) {
  std::string out;
  for (const char c : WideToUtf8(text)) {
    if (c != '\r') out += c;
  }
  return out;
}

void Name(GtkWidget* widget, int id) {
  gtk_widget_set_name(widget, (std::string(kWidgetNamePrefix) + std::to_string(id)).c_str());
}

// Nothing may unwind through GTK's C code into its main loop.
template <typename Body>
void Guarded(Body&& body) {
  (void)RunCatching(std::forward<Body>(body));
}

void PumpPending() {
  while (gtk_events_pending()) gtk_main_iteration_do(FALSE);
}

// The program icon: a blue rounded square with a white arrow that points
// down into a tray (the Windows icon resource, drawn the same way).
GdkPixbuf* DrawProgramIcon(int size) {
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, size, size);
  cairo_t* cr = cairo_create(surface);
  cairo_scale(cr, size, size);
  const double lo = 0.04, hi = 0.96, r = 0.2;
  cairo_new_sub_path(cr);
  cairo_arc(cr, hi - r, lo + r, r, -G_PI / 2, 0);
  cairo_arc(cr, hi - r, hi - r, r, 0, G_PI / 2);
  cairo_arc(cr, lo + r, hi - r, r, G_PI / 2, G_PI);
  cairo_arc(cr, lo + r, lo + r, r, G_PI, 3 * G_PI / 2);
  cairo_close_path(cr);
  cairo_pattern_t* shade = cairo_pattern_create_linear(0, 0, 0, 1);
  cairo_pattern_add_color_stop_rgb(shade, 0, 40 / 255.0, 120 / 255.0, 215 / 255.0);
  cairo_pattern_add_color_stop_rgb(shade, 1, 20 / 255.0, 70 / 255.0, 170 / 255.0);
  cairo_set_source(cr, shade);
  cairo_fill(cr);
  cairo_pattern_destroy(shade);
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_rectangle(cr, 0.42, 0.16, 0.16, 0.36);  // the arrow's shaft
  cairo_move_to(cr, 0.5 - 0.276, 0.46);         // its head
  cairo_line_to(cr, 0.5 + 0.276, 0.46);
  cairo_line_to(cr, 0.5, 0.70);
  cairo_close_path(cr);
  cairo_rectangle(cr, 0.22, 0.74, 0.56, 0.08);  // the tray
  cairo_rectangle(cr, 0.22, 0.62, 0.08, 0.20);
  cairo_rectangle(cr, 0.70, 0.62, 0.08, 0.20);
  cairo_fill(cr);
  cairo_destroy(cr);
  GdkPixbuf* pixbuf = gdk_pixbuf_get_from_surface(surface, 0, 0, size, size);
  cairo_surface_destroy(surface);
  return pixbuf;
}

GtkWidget* NewLabel(const std::string& text, int id, float xalign) {
  GtkWidget* label = gtk_label_new(text.c_str());
  gtk_label_set_xalign(GTK_LABEL(label), xalign);
  Name(label, id);
  return label;
}

GtkWidget* NewButton(const std::string& text, int id, bool mnemonic) {
  GtkWidget* button = mnemonic ? gtk_button_new_with_mnemonic(text.c_str()) : gtk_button_new_with_label(text.c_str());
  gtk_widget_set_size_request(button, kButtonWidth, -1);
  gtk_widget_set_can_default(button, TRUE);
  Name(button, id);
  return button;
}

GtkWidget* NewWindow(const std::wstring& caption, GtkWindow* owner) {
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), Utf8(caption).c_str());
  gtk_window_set_resizable(GTK_WINDOW(window), FALSE);
  gtk_window_set_type_hint(GTK_WINDOW(window), GDK_WINDOW_TYPE_HINT_DIALOG);
  if (owner != nullptr) {
    gtk_window_set_transient_for(GTK_WINDOW(window), owner);
    gtk_window_set_position(GTK_WINDOW(window), GTK_WIN_POS_CENTER_ON_PARENT);
  } else {
    gtk_window_set_position(GTK_WINDOW(window), GTK_WIN_POS_CENTER);
  }
  return window;
}

bool IsEnter(guint key) { return key == GDK_KEY_Return || key == GDK_KEY_KP_Enter || key == GDK_KEY_ISO_Enter; }

// A window run modally in a main loop of its own until it is answered,
// then hidden (its owner destroys it).
// The end of the program (SIGTERM, SIGHUP) answers with `onEnd`: nobody
// will read the window, and that answer ends the run.
class ModalRun {
 public:
  ModalRun(GtkWidget* window, int onEnd) : window_(window), onEnd_(onEnd) {}
  ModalRun(const ModalRun&) = delete;
  ModalRun& operator=(const ModalRun&) = delete;

  int Run() {
    gtk_window_set_modal(GTK_WINDOW(window_), TRUE);
    gtk_widget_show_all(window_);
    gtk_window_present(GTK_WINDOW(window_));
    loop_ = g_main_loop_new(nullptr, FALSE);
    const guint timer = g_timeout_add(kTerminationLookMilliseconds, &ModalRun::LookForEnd, this);
    if (answer_ == kButtonNone) g_main_loop_run(loop_);
    g_source_remove(timer);
    g_main_loop_unref(loop_);
    loop_ = nullptr;
    gtk_widget_hide(window_);
    PumpPending();  // the window goes before whatever comes next
    return answer_;
  }
  void Answer(int button) {
    if (answer_ != kButtonNone) return;
    answer_ = button;
    if (loop_ != nullptr) g_main_loop_quit(loop_);
  }

 private:
  static gboolean LookForEnd(gpointer self) {
    auto* me = static_cast<ModalRun*>(self);
    if (platform::TerminationRequested()) me->Answer(me->onEnd_);
    return G_SOURCE_CONTINUE;
  }

  GtkWidget* window_;
  int onEnd_;
  GMainLoop* loop_ = nullptr;
  int answer_ = kButtonNone;
};

// The answer that lets the run go on: No, or Cancel (OK for a notice).
int SafeAnswer(Buttons buttons) {
  switch (buttons) {
    case Buttons::kYesNo: return kButtonNo;
    case Buttons::kRetryCancel: return kButtonCancel;
    default: return kButtonOk;
  }
}

// One message box: the icon and the text, the buttons centred below, the
// default button focused. Esc and the close box answer as on Windows: OK
// in a notice, Cancel in a Retry/Cancel box, nothing in a Yes/No box
// (which has no close box). Destroying the object destroys the window.
class MessageBoxWindow {
 public:
  MessageBoxWindow(const MessageBoxSpec& box, GtkWindow* owner, std::function<void(int)> onAnswer)
      : buttons_(box.buttons), onAnswer_(std::move(onAnswer)) {
    window_ = NewWindow(box.caption, owner);
    gtk_window_set_deletable(GTK_WINDOW(window_), box.buttons != Buttons::kYesNo);
    g_signal_connect(window_, "delete-event", G_CALLBACK(&MessageBoxWindow::OnDelete), this);
    g_signal_connect(window_, "key-press-event", G_CALLBACK(&MessageBoxWindow::OnKey), this);

    GtkWidget* column = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    GtkWidget* row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 14);
    gtk_widget_set_margin_start(row, 16);
    gtk_widget_set_margin_end(row, 20);
    gtk_widget_set_margin_top(row, 16);
    gtk_widget_set_margin_bottom(row, 16);
    const char* icon = box.icon == Icon::kInformation ? "dialog-information"
                       : box.icon == Icon::kWarning  ? "dialog-warning"
                                                     : nullptr;
    if (icon != nullptr) {
      GtkWidget* image = gtk_image_new_from_icon_name(icon, GTK_ICON_SIZE_DIALOG);
      gtk_widget_set_valign(image, GTK_ALIGN_START);
      gtk_widget_set_name(image, (std::string(kWidgetNamePrefix) + "icon").c_str());
      gtk_box_pack_start(GTK_BOX(row), image, FALSE, FALSE, 0);
    }
    GtkWidget* text = NewLabel(Utf8(box.text), kMessageTextId, 0);
    gtk_label_set_line_wrap(GTK_LABEL(text), TRUE);
    gtk_label_set_max_width_chars(GTK_LABEL(text), 70);
    gtk_widget_set_valign(text, GTK_ALIGN_CENTER);
    gtk_box_pack_start(GTK_BOX(row), text, TRUE, TRUE, 0);
    gtk_box_pack_start(GTK_BOX(column), row, TRUE, TRUE, 0);

    GtkWidget* buttonRow = gtk_button_box_new(GTK_ORIENTATION_HORIZONTAL);
    gtk_button_box_set_layout(GTK_BUTTON_BOX(buttonRow), GTK_BUTTONBOX_CENTER);
    gtk_box_set_spacing(GTK_BOX(buttonRow), 8);
    gtk_widget_set_margin_bottom(buttonRow, 12);
    gtk_widget_set_margin_start(buttonRow, 12);
    gtk_widget_set_margin_end(buttonRow, 12);
    // Yes, No and Retry are the system's words, as in a Windows message
    // box: GTK's own translations. OK and Cancel are the program's.
    GtkWidget* first = nullptr;
    GtkWidget* second = nullptr;
    switch (box.buttons) {
      case Buttons::kYesNo:
        first = AddButton(buttonRow, g_dgettext("gtk30", "_Yes"), kButtonYes, true);
        second = AddButton(buttonRow, g_dgettext("gtk30", "_No"), kButtonNo, true);
        break;
      case Buttons::kRetryCancel:
        first = AddButton(buttonRow, g_dgettext("gtk30", "_Retry"), kButtonRetry, true);
        second = AddButton(buttonRow, Utf8(LoadString(IDS_CANCEL)), kButtonCancel, false);
        break;
      default:
        first = AddButton(buttonRow, Utf8(LoadString(IDS_OK)), kButtonOk, false);
        break;
    }
    gtk_box_pack_start(GTK_BOX(column), buttonRow, FALSE, FALSE, 0);
    gtk_container_add(GTK_CONTAINER(window_), column);
    defaultButton_ = box.secondIsDefault && second != nullptr ? second : first;
    gtk_widget_grab_default(defaultButton_);
    gtk_widget_grab_focus(defaultButton_);
  }
  ~MessageBoxWindow() { gtk_widget_destroy(window_); }
  MessageBoxWindow(const MessageBoxWindow&) = delete;
  MessageBoxWindow& operator=(const MessageBoxWindow&) = delete;

  GtkWidget* Window() const { return window_; }
  // Shows the window without a loop of its own (the cancel question).
  void Present() {
    gtk_widget_show_all(window_);
    gtk_widget_grab_focus(defaultButton_);
    gtk_window_present(GTK_WINDOW(window_));
  }

 private:
  static constexpr const char* kValueKey = "orbdl-button-value";

  GtkWidget* AddButton(GtkWidget* row, const std::string& text, int value, bool mnemonic) {
    GtkWidget* button = NewButton(text, value, mnemonic);
    g_object_set_data(G_OBJECT(button), kValueKey, GINT_TO_POINTER(value));
    g_signal_connect(button, "clicked", G_CALLBACK(&MessageBoxWindow::OnClicked), this);
    gtk_box_pack_start(GTK_BOX(row), button, FALSE, FALSE, 0);
    return button;
  }
  void Answer(int button) {
    Guarded([&] { onAnswer_(button); });
  }
  void Dismiss() {
    if (buttons_ != Buttons::kYesNo) Answer(SafeAnswer(buttons_));
  }
  static void OnClicked(GtkButton* button, gpointer self) {
    static_cast<MessageBoxWindow*>(self)->Answer(GPOINTER_TO_INT(g_object_get_data(G_OBJECT(button), kValueKey)));
  }
  static gboolean OnDelete(GtkWidget*, GdkEvent*, gpointer self) {
    static_cast<MessageBoxWindow*>(self)->Dismiss();
    return TRUE;  // the owner of the object destroys the window
  }
  static gboolean OnKey(GtkWidget*, GdkEventKey* event, gpointer self) {
    if (event->keyval != GDK_KEY_Escape) return FALSE;
    static_cast<MessageBoxWindow*>(self)->Dismiss();
    return TRUE;
  }

  GtkWidget* window_ = nullptr;
  GtkWidget* defaultButton_ = nullptr;
  Buttons buttons_;
  std::function<void(int)> onAnswer_;
};

// The progress dialog (template 131): status, title, bar, percentage, size
// and Cancel. Cancel, Enter, Esc and the close box only report the wish to
// cancel; the window stays until it is destroyed.
class GtkProgressWindow : public IProgressWindow {
 public:
  explicit GtkProgressWindow(IProgressEvents* events) : events_(events) {
    window_ = NewWindow(LoadString(IDS_PRODUCT_NAME), nullptr);
    gtk_window_set_type_hint(GTK_WINDOW(window_), GDK_WINDOW_TYPE_HINT_NORMAL);
    g_signal_connect(window_, "delete-event", G_CALLBACK(&GtkProgressWindow::OnDelete), this);
    g_signal_connect(window_, "key-press-event", G_CALLBACK(&GtkProgressWindow::OnKey), this);

    GtkWidget* column = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    gtk_widget_set_margin_start(column, 14);
    gtk_widget_set_margin_end(column, 14);
    gtk_widget_set_margin_top(column, 14);
    gtk_widget_set_margin_bottom(column, 12);
    status_ = AddLine(column, kProgressStatus, 0);
    title_ = AddLine(column, kProgressTitle, 16);
    bar_ = gtk_progress_bar_new();
    Name(bar_, kProgressBar);
    gtk_widget_set_size_request(bar_, kProgressWidth, -1);
    // A bar as tall as the Windows one, not the theme's thin line.
    GtkCssProvider* css = gtk_css_provider_new();
    gtk_css_provider_load_from_data(css, "trough, progress { min-height: 18px; }", -1, nullptr);
    gtk_style_context_add_provider(gtk_widget_get_style_context(bar_), GTK_STYLE_PROVIDER(css),
                                   GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    g_object_unref(css);
    gtk_widget_set_margin_top(bar_, 12);
    gtk_box_pack_start(GTK_BOX(column), bar_, FALSE, FALSE, 0);
    percent_ = NewLabel("", kProgressPercent, 0.5f);
    gtk_widget_set_margin_top(percent_, 4);
    gtk_box_pack_start(GTK_BOX(column), percent_, FALSE, FALSE, 0);
    GtkWidget* row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 8);
    gtk_widget_set_margin_top(row, 4);
    size_ = NewLabel("", kProgressSize, 0);
    gtk_box_pack_start(GTK_BOX(row), size_, TRUE, TRUE, 0);
    cancel_ = NewButton(Utf8(LoadString(IDS_CANCEL)), kProgressCancelButton, false);
    g_signal_connect(cancel_, "clicked", G_CALLBACK(&GtkProgressWindow::OnCancelClicked), this);
    gtk_box_pack_end(GTK_BOX(row), cancel_, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(column), row, FALSE, FALSE, 0);
    gtk_container_add(GTK_CONTAINER(window_), column);
    gtk_widget_grab_default(cancel_);
    gtk_widget_grab_focus(cancel_);
    gtk_widget_show_all(window_);
    gtk_window_present(GTK_WINDOW(window_));
    PumpPending();
  }
  ~GtkProgressWindow() override {
    gtk_widget_destroy(window_);
    PumpPending();
  }
  GtkProgressWindow(const GtkProgressWindow&) = delete;
  GtkProgressWindow& operator=(const GtkProgressWindow&) = delete;

  GtkWindow* Window() const { return GTK_WINDOW(window_); }

  void SetItemText(int controlId, const std::wstring& text) override {
    texts_[controlId] = text;
    GtkWidget* widget = Widget(controlId);
    if (widget == nullptr) return;
    if (controlId == kProgressCancelButton) {
      gtk_button_set_label(GTK_BUTTON(widget), Utf8(text).c_str());
    } else {
      gtk_label_set_text(GTK_LABEL(widget), Utf8(text).c_str());
    }
  }
  std::wstring GetItemText(int controlId) const override {
    const auto it = texts_.find(controlId);
    return it != texts_.end() ? it->second : std::wstring();
  }
  void SetCaption(const std::wstring& text) override { gtk_window_set_title(GTK_WINDOW(window_), Utf8(text).c_str()); }
  void SetProgressRange(std::uint32_t upper) override {
    upper_ = upper;
    ShowPosition();
  }
  void SetProgressPosition(std::uint32_t position) override {
    position_ = position;
    ShowPosition();
  }
  void PumpMessages() override { PumpPending(); }

 private:
  GtkWidget* AddLine(GtkWidget* column, int id, int marginTop) {
    // Long texts end with an ellipsis instead of widening the window.
    GtkWidget* label = NewLabel("", id, 0);
    gtk_label_set_ellipsize(GTK_LABEL(label), PANGO_ELLIPSIZE_END);
    gtk_label_set_max_width_chars(GTK_LABEL(label), 1);
    gtk_widget_set_margin_top(label, marginTop);
    gtk_box_pack_start(GTK_BOX(column), label, FALSE, FALSE, 0);
    return label;
  }
  GtkWidget* Widget(int controlId) const {
    switch (controlId) {
      case kProgressStatus: return status_;
      case kProgressTitle: return title_;
      case kProgressPercent: return percent_;
      case kProgressSize: return size_;
      case kProgressCancelButton: return cancel_;
      default: return nullptr;
    }
  }
  void ShowPosition() {
    double fraction = upper_ != 0 ? static_cast<double>(position_) / upper_ : 0.0;
    if (fraction > 1.0) fraction = 1.0;
    gtk_progress_bar_set_fraction(GTK_PROGRESS_BAR(bar_), fraction);
  }
  void CancelRequested() {
    Guarded([this] {
      if (events_ != nullptr) events_->OnCancelRequested();
    });
  }
  static void OnCancelClicked(GtkButton*, gpointer self) { static_cast<GtkProgressWindow*>(self)->CancelRequested(); }
  static gboolean OnDelete(GtkWidget*, GdkEvent*, gpointer self) {
    static_cast<GtkProgressWindow*>(self)->CancelRequested();
    return TRUE;
  }
  static gboolean OnKey(GtkWidget*, GdkEventKey* event, gpointer self) {
    if (event->keyval != GDK_KEY_Escape && !IsEnter(event->keyval)) return FALSE;
    static_cast<GtkProgressWindow*>(self)->CancelRequested();
    return TRUE;
  }

  IProgressEvents* events_;
  GtkWidget* window_ = nullptr;
  GtkWidget* status_ = nullptr;
  GtkWidget* title_ = nullptr;
  GtkWidget* bar_ = nullptr;
  GtkWidget* percent_ = nullptr;
  GtkWidget* size_ = nullptr;
  GtkWidget* cancel_ = nullptr;
  std::map<int, std::wstring> texts_;
  std::uint32_t upper_ = 0;
  std::uint32_t position_ = 0;
};

// The cancel question: a message box without owner, shown by the UI
// thread and answered while the flow pumps the progress dialog.
class GtkQuestion : public IMessageBoxThread {
 public:
  ~GtkQuestion() override { Close(); }

  bool Show(const MessageBoxSpec& spec) override {
    if (open_) return false;
    bool shown = false;
    Guarded([&] {
      box_.reset();
      result_ = kButtonNone;
      MessageBoxSpec unowned = spec;
      unowned.owner = nullptr;
      box_ = std::make_unique<MessageBoxWindow>(unowned, nullptr, [this](int button) {
        result_ = button;
        open_ = false;
        gtk_widget_hide(box_->Window());
      });
      open_ = true;
      box_->Present();
      shown = true;
    });
    if (!shown) open_ = false;
    return shown;
  }
  int GetResult() const override { return result_; }
  void Close() override {
    box_.reset();
    open_ = false;
    result_ = kButtonNone;
  }

 private:
  std::unique_ptr<MessageBoxWindow> box_;
  bool open_ = false;
  int result_ = kButtonNone;
};

// The answer a window gives to Esc and its close box.
constexpr const char* kDismissedKey = "orbdl-dismissed";

void Dismiss(GtkWidget* window, gpointer run) {
  static_cast<ModalRun*>(run)->Answer(GPOINTER_TO_INT(g_object_get_data(G_OBJECT(window), kDismissedKey)));
}

void AnswerOk(GtkButton*, gpointer run) { static_cast<ModalRun*>(run)->Answer(kButtonOk); }

gboolean DismissOnClose(GtkWidget* window, GdkEvent*, gpointer run) {
  Dismiss(window, run);
  return TRUE;
}

gboolean DismissOnEsc(GtkWidget* window, GdkEventKey* event, gpointer run) {
  if (event->keyval != GDK_KEY_Escape) return FALSE;
  Dismiss(window, run);
  return TRUE;
}

// OK answers OK; Esc and the close box answer `dismissed`.
void ConnectAnswers(GtkWidget* window, GtkWidget* ok, ModalRun* run, int dismissed) {
  g_object_set_data(G_OBJECT(window), kDismissedKey, GINT_TO_POINTER(dismissed));
  g_signal_connect(ok, "clicked", G_CALLBACK(&AnswerOk), run);
  g_signal_connect(window, "delete-event", G_CALLBACK(&DismissOnClose), run);
  g_signal_connect(window, "key-press-event", G_CALLBACK(&DismissOnEsc), run);
}

// The link notice (template 132): the message, the link below it, OK
// centred. The link wraps at the message's width, never past the edge.
void RunUrlMessage(const std::wstring& message, const std::wstring& url) {
  GtkWidget* window = NewWindow(LoadString(IDS_PRODUCT_NAME), nullptr);
  gtk_window_set_deletable(GTK_WINDOW(window), FALSE);  // no system menu
  ModalRun run(window, kButtonOk);

  GtkWidget* column = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  gtk_widget_set_margin_start(column, 14);
  gtk_widget_set_margin_end(column, 14);
  gtk_widget_set_margin_top(column, 10);
  gtk_widget_set_margin_bottom(column, 20);
  GtkWidget* text = NewLabel(Utf8(message), 1006, 0);
  gtk_widget_set_size_request(text, kLinkMinWidth, -1);
  gtk_box_pack_start(GTK_BOX(column), text, FALSE, FALSE, 0);

  // Only a web address becomes a link; anything else is shown as text and
  // cannot be clicked.
  const std::string link = Utf8(url);
  GtkWidget* linkLabel = NewLabel("", 1007, 0);
  if (IsOpenableWebLink(url)) {
    gchar* escaped = g_markup_escape_text(link.c_str(), -1);
    const std::string markup = std::string("<a href=\"") + escaped + "\">" + escaped + "</a>";
    g_free(escaped);
    gtk_label_set_markup(GTK_LABEL(linkLabel), markup.c_str());
  } else {
    gtk_label_set_text(GTK_LABEL(linkLabel), link.c_str());
  }
  // A small natural width: the message alone sets the dialog's width, and
  // the link breaks anywhere within it.
  gtk_label_set_line_wrap(GTK_LABEL(linkLabel), TRUE);
  gtk_label_set_line_wrap_mode(GTK_LABEL(linkLabel), PANGO_WRAP_CHAR);
  gtk_label_set_max_width_chars(GTK_LABEL(linkLabel), 1);
  gtk_widget_set_margin_top(linkLabel, 2);
  g_signal_connect(linkLabel, "activate-link", G_CALLBACK(+[](GtkLabel* label, gchar* uri, gpointer) -> gboolean {
                     Guarded([&] {
                       // The text clicked is checked again: only a web
                       // address goes to the desktop's browser, and one it
                       // cannot open is ignored.
                       if (!IsOpenableWebLink(Utf8ToWide(uri))) return;
                       GtkWidget* top = gtk_widget_get_toplevel(GTK_WIDGET(label));
                       GdkWindow* surface = gtk_widget_get_window(top);
                       GdkCursor* wait = nullptr;
                       if (surface != nullptr) {
                         wait = gdk_cursor_new_from_name(gdk_window_get_display(surface), "wait");
                         gdk_window_set_cursor(surface, wait);
                       }
                       GError* error = nullptr;
                       if (!gtk_show_uri_on_window(GTK_WINDOW(top), uri, gtk_get_current_event_time(), &error)) {
                         g_clear_error(&error);
                       }
                       if (surface != nullptr) gdk_window_set_cursor(surface, nullptr);
                       if (wait != nullptr) g_object_unref(wait);
                       gtk_window_present(GTK_WINDOW(top));
                     });
                     return TRUE;  // GTK opens nothing by itself
                   }),
                   nullptr);
  gtk_box_pack_start(GTK_BOX(column), linkLabel, FALSE, FALSE, 0);

  GtkWidget* ok = NewButton(Utf8(LoadString(IDS_OK)), 1, false);
  gtk_widget_set_halign(ok, GTK_ALIGN_CENTER);
  gtk_widget_set_margin_top(ok, 18);
  gtk_box_pack_start(GTK_BOX(column), ok, FALSE, FALSE, 0);
  gtk_container_add(GTK_CONTAINER(window), column);

  ConnectAnswers(window, ok, &run, kButtonOk);
  gtk_widget_grab_default(ok);
  gtk_widget_grab_focus(ok);
  run.Run();
  gtk_widget_destroy(window);
}

// The main dialog (template 102): the icon, the product line, OK on the
// right, the copyright below, right-aligned.
void RunVersionDialog(const MainDialogTexts& texts) {
  GtkWidget* window = NewWindow(texts.caption, nullptr);
  gtk_window_set_deletable(GTK_WINDOW(window), FALSE);  // no system menu: OK or Esc
  ModalRun run(window, kButtonOk);
  GtkWidget* grid = gtk_grid_new();
  gtk_grid_set_column_spacing(GTK_GRID(grid), 14);
  gtk_grid_set_row_spacing(GTK_GRID(grid), 6);
  gtk_widget_set_margin_start(grid, 12);
  gtk_widget_set_margin_end(grid, 12);
  gtk_widget_set_margin_top(grid, 12);
  gtk_widget_set_margin_bottom(grid, 12);
  GdkPixbuf* pixbuf = DrawProgramIcon(32);
  GtkWidget* icon = gtk_image_new_from_pixbuf(pixbuf);
  g_object_unref(pixbuf);
  gtk_widget_set_name(icon, (std::string(kWidgetNamePrefix) + "icon").c_str());
  gtk_grid_attach(GTK_GRID(grid), icon, 0, 0, 1, 1);
  // The template's own texts stay when the version is unknown.
  GtkWidget* product = NewLabel(texts.haveVersion ? Utf8(texts.productLine) : "orbdl", 1010, 0);
  gtk_widget_set_hexpand(product, TRUE);
  gtk_widget_set_size_request(product, 260, -1);
  gtk_grid_attach(GTK_GRID(grid), product, 1, 0, 1, 1);
  GtkWidget* ok = NewButton(Utf8(LoadString(IDS_OK)), 1, false);
  gtk_widget_set_valign(ok, GTK_ALIGN_CENTER);
  gtk_grid_attach(GTK_GRID(grid), ok, 2, 0, 1, 1);
  GtkWidget* copyright = NewLabel(texts.haveVersion ? Utf8(texts.copyright) : "Copyright", 1013, 1);
  gtk_grid_attach(GTK_GRID(grid), copyright, 0, 1, 3, 1);
  gtk_container_add(GTK_CONTAINER(window), grid);

  ConnectAnswers(window, ok, &run, kButtonCancel);
  gtk_widget_grab_default(ok);
  gtk_widget_grab_focus(ok);
  run.Run();
  gtk_widget_destroy(window);
}

class GtkUserInterface : public IUserInterface {
 public:
  int ShowMessageBox(const MessageBoxSpec& box) override {
    // The program is asked to end: no more messages, and the answer that
    // ends the run.
    if (platform::TerminationRequested()) {
      return box.buttons == Buttons::kOk ? kButtonOk : box.buttons == Buttons::kYesNo ? kButtonNo : kButtonCancel;
    }
    const auto* owner = dynamic_cast<const GtkProgressWindow*>(box.owner);
    ModalRun* running = nullptr;
    MessageBoxWindow window(box, owner != nullptr ? owner->Window() : nullptr, [&running](int button) {
      if (running != nullptr) running->Answer(button);
    });
    ModalRun run(window.Window(), box.buttons == Buttons::kOk ? kButtonOk : SafeAnswer(box.buttons));
    running = &run;
    return run.Run();
  }
  void ShowUrlMessage(const std::wstring& message, const std::wstring& url) override { RunUrlMessage(message, url); }
  std::unique_ptr<IProgressWindow> CreateProgressWindow(IProgressEvents* events) override {
    return std::make_unique<GtkProgressWindow>(events);
  }
  std::unique_ptr<IMessageBoxThread> CreateMessageBoxThread() override { return std::make_unique<GtkQuestion>(); }
  void RunMainDialog(IMainDialog* dialog) override {
    MainDialogTexts texts;
    // The logic runs first: with a control file it runs the whole
    // operation and the dialog is never built.
    if (!dialog->OnInitDialog(&texts)) return;
    RunVersionDialog(texts);
  }
};

enum class GtkState { kUntried, kReady, kNoDisplay };

}  // namespace

std::unique_ptr<IUserInterface> CreateGtkUserInterface() {
  static GtkState state = GtkState::kUntried;
  if (state == GtkState::kUntried) {
    // GTK would set the whole C locale from the environment, and with it
    // how numbers and text are read everywhere in the program. Only its
    // own messages (Yes, No) follow the user's language.
    gtk_disable_setlocale();
    std::setlocale(LC_MESSAGES, "");
    state = gtk_init_check(nullptr, nullptr) ? GtkState::kReady : GtkState::kNoDisplay;
    if (state == GtkState::kReady) {
      GList* icons = nullptr;
      for (const int size : {16, 32, 48}) icons = g_list_append(icons, DrawProgramIcon(size));
      gtk_window_set_default_icon_list(icons);
      g_list_free_full(icons, g_object_unref);
    }
  }
  if (state != GtkState::kReady) return nullptr;
  return std::make_unique<GtkUserInterface>();
}

}  // namespace orb::ui
