// gtk_dialog_probe.cpp - shows the program's real GTK dialogs on the X
// server of $DISPLAY, reads their texts and buttons back by walking GTK's
// widget tree, drives them, and saves a picture of each.
//
//   gtk_dialog_probe version|progress|link|longlink|badlink|messages OUT_DIR WORK_DIR
//
// Prints one "CHECK ok|FAIL ..." line per check and a last line
// "PROBE PASS <mode>" or "PROBE FAIL <mode>"; pictures go to
// OUT_DIR/gtk-<name>.png, files of the test's own to WORK_DIR. Modal dialogs are probed from a timer that runs
// inside their own main loop, on the one GTK thread.
#include <gtk/gtk.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/orbdl_dlg.h"
#include "base/product_version.h"
#include "base/wide_text.h"
#include "platform/termination.h"
#include "ui/download_progress_dialog.h"
#include "ui/posix/native_user_interface.h"
#include "ui/string_table.h"

namespace {

using orb::ui::LoadString;

// Set by any failed check and never cleared; main turns it into the PROBE verdict and the exit
// code.
bool g_failed = false;
// OUT_DIR, where Capture saves gtk-<name>.png.
std::string g_out;
// WORK_DIR, which holds the browser marker and the bad-link script.
std::string g_work;

// Converts to UTF-8 and drops every carriage return, so loaded texts compare without them.
std::string U8(const std::wstring& text) {
  std::string out;
  for (const char c : orb::WideToUtf8(text)) {
    if (c != '\r') out += c;
  }
  return out;
}

// Each check prints one line and flushes at once, so a reader of the output sees every check made
// before a hang or crash.
void CheckTrue(const std::string& what, bool ok) {
  if (!ok) g_failed = true;
  std::printf("CHECK %s%s\n", ok ? "ok " : "FAIL ", what.c_str());
  std::fflush(stdout);
}

void Check(const std::string& what, const std::string& got, const std::string& want) {
  if (got == want) {
    std::printf("CHECK ok %s = \"%s\"\n", what.c_str(), got.c_str());
  } else {
    g_failed = true;
    std::printf("CHECK FAIL %s: got \"%s\", want \"%s\"\n", what.c_str(), got.c_str(), want.c_str());
  }
  std::fflush(stdout);
}

// Runs all pending GTK events, then sleeps 10 ms, until the deadline passes. The monotonic clock
// counts microseconds, hence the factor 1000.
void PumpFor(int milliseconds) {
  const gint64 until = g_get_monotonic_time() + gint64{milliseconds} * 1000;
  while (g_get_monotonic_time() < until) {
    while (gtk_events_pending()) gtk_main_iteration_do(FALSE);
    g_usleep(10000);
  }
}

// Depth-first search by widget name that keeps the first match. The found pointer is also the stop
// flag, because forall still visits the remaining children.
void Collect(GtkWidget* widget, const std::string& name, GtkWidget** found) {
  if (*found != nullptr) return;
  if (name == gtk_widget_get_name(widget)) {
    *found = widget;
    return;
  }
  if (GTK_IS_CONTAINER(widget)) {
    std::pair<const std::string*, GtkWidget**> args{&name, found};
    // The unary plus turns the capture-less lambda into the plain function pointer GTK's callback
    // takes; the name and the result slot travel through the pair.
    gtk_container_forall(GTK_CONTAINER(widget), +[](GtkWidget* child, gpointer data) {
      auto* a = static_cast<std::pair<const std::string*, GtkWidget**>*>(data);
      Collect(child, *a->first, a->second);
    }, &args);
  }
}

// The widget named "orbdl-<id>" below `root` (see native_user_interface.h).
GtkWidget* Find(GtkWidget* root, const std::string& id) {
  GtkWidget* found = nullptr;
  if (root != nullptr) Collect(root, orb::ui::kWidgetNamePrefix + id, &found);
  return found;
}
// Numeric ids name widgets by their decimal text: 1010 looks for the prefix followed by "1010".
GtkWidget* Find(GtkWidget* root, int id) { return Find(root, std::to_string(id)); }

void LabelsBelow(GtkWidget* widget, std::string* text) {
  // Appends the text of every label in the subtree in visit order, so a button yields its label's
  // text.
  if (GTK_IS_LABEL(widget)) *text += gtk_label_get_text(GTK_LABEL(widget));
  if (GTK_IS_CONTAINER(widget)) {
    gtk_container_forall(GTK_CONTAINER(widget), +[](GtkWidget* child, gpointer data) {
      LabelsBelow(child, static_cast<std::string*>(data));
    }, text);
  }
}

// What a label or a button shows (mnemonic marks left out).
std::string Shown(GtkWidget* widget) {
  // "<missing>" never equals a wanted text, so a missing widget fails Check instead of being
  // dereferenced.
  if (widget == nullptr) return "<missing>";
  std::string text;
  LabelsBelow(widget, &text);
  return text;
}

// The visible top-level window with this title, other than `except`.
GtkWidget* FindWindow(const std::string& title, GtkWidget* except = nullptr) {
  GtkWidget* found = nullptr;
  GList* all = gtk_window_list_toplevels();
  // When several windows match, the last one in GTK's list wins.
  for (GList* l = all; l != nullptr; l = l->next) {
    auto* window = static_cast<GtkWidget*>(l->data);
    const char* t = gtk_window_get_title(GTK_WINDOW(window));
    if (window != except && t != nullptr && title == t && gtk_widget_get_visible(window)) found = window;
  }
  // Only the list is freed; the windows in it stay GTK's.
  g_list_free(all);
  return found;
}

GtkWidget* WaitForWindow(const std::string& title, GtkWidget* except = nullptr) {
  // Polls up to 100 times with 50 ms of pumping each, about five seconds. A window counts only
  // once it is mapped.
  for (int i = 0; i < 100; ++i) {
    if (GtkWidget* w = FindWindow(title, except)) {
      if (gtk_widget_get_mapped(w)) return w;
    }
    PumpFor(50);
  }
  return nullptr;
}

// Lets the window draw, then copies it from the screen.
void Capture(GtkWidget* window, const std::string& name) {
  // The 400 ms of pumping give the window time to draw before the screen copy.
  PumpFor(400);
  GdkWindow* surface = gtk_widget_get_window(window);
  if (surface == nullptr) {
    CheckTrue("capture " + name + ": the window is on the screen", false);
    return;
  }
  const int width = gdk_window_get_width(surface);
  const int height = gdk_window_get_height(surface);
  GdkPixbuf* pixbuf = gdk_pixbuf_get_from_window(surface, 0, 0, width, height);
  if (pixbuf == nullptr) {
    CheckTrue("capture " + name, false);
    return;
  }
  // Pixels are packed as red | green<<8 | blue<<16 and alpha is ignored, so the set counts
  // distinct RGB values.
  std::set<unsigned> colours;
  const int channels = gdk_pixbuf_get_n_channels(pixbuf);
  const int stride = gdk_pixbuf_get_rowstride(pixbuf);
  const guchar* pixels = gdk_pixbuf_read_pixels(pixbuf);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      // Rows are stride bytes apart, which can exceed width times channels because of row padding.
      const guchar* p = pixels + y * stride + x * channels;
      colours.insert(p[0] | (p[1] << 8) | (p[2] << 16));
    }
  }
  // A blank or single-colour picture means nothing was drawn.
  CheckTrue("capture " + name + " " + std::to_string(width) + "x" + std::to_string(height) + " has " +
                std::to_string(colours.size()) + " colours",
            width > 100 && height > 50 && colours.size() > 8);
  const std::string path = g_out + "/gtk-" + name + ".png";
  CheckTrue("saved " + path, gdk_pixbuf_save(pixbuf, path.c_str(), "png", nullptr, nullptr) != FALSE);
  // Reached only after saving; the early returns above have no pixbuf to release.
  g_object_unref(pixbuf);
}

// Sends a key press to a window, as the keyboard would.
void PressKey(GtkWidget* window, guint keyval) {
  GdkEvent* event = gdk_event_new(GDK_KEY_PRESS);
  // The event holds its own reference to the window, which gdk_event_free releases.
  event->key.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(window)));
  event->key.keyval = keyval;
  // Key bindings (a button's Enter) look at the key, not the symbol.
  GdkKeymapKey* keys = nullptr;
  gint count = 0;
  if (gdk_keymap_get_entries_for_keyval(gdk_keymap_get_for_display(gtk_widget_get_display(window)), keyval, &keys,
                                        &count) && count > 0) {
    // Takes the first keymap entry for the keyval; without one, the event carries only the keyval.
    event->key.hardware_keycode = static_cast<guint16>(keys[0].keycode);
    event->key.group = static_cast<guint8>(keys[0].group);
  }
  g_free(keys);
  event->key.send_event = TRUE;
  event->key.time = GDK_CURRENT_TIME;
  GdkSeat* seat = gdk_display_get_default_seat(gtk_widget_get_display(window));
  gdk_event_set_device(event, gdk_seat_get_keyboard(seat));
  // Delivered to the widget directly rather than queued, so its handlers run before PressKey
  // returns.
  gtk_widget_event(window, event);
  gdk_event_free(event);
}

// The close box: the window manager's request to close.
void PressCloseBox(GtkWidget* window) {
  GdkEvent* event = gdk_event_new(GDK_DELETE);
  event->any.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(window)));
  event->any.send_event = TRUE;
  // Handled as if the window manager had sent it, so the window's own delete handling decides what
  // happens.
  gtk_main_do_event(event);
  gdk_event_free(event);
}

struct Geometry {
  int x, y, width, height;
};
Geometry Where(GtkWidget* widget, GtkWidget* relativeTo) {
  int x = 0, y = 0;
  // Gives the widget's top-left corner in relativeTo's coordinates. If the translation fails, x
  // and y stay 0.
  gtk_widget_translate_coordinates(widget, relativeTo, 0, 0, &x, &y);
  return {x, y, gtk_widget_get_allocated_width(widget), gtk_widget_get_allocated_height(widget)};
}

// Probes a modal dialog from inside its loop: waits for the window with the
// title, runs the checks, which end the dialog.
void WhenShown(const std::string& title, std::function<void(GtkWidget*)> checks) {
  struct Pending {
    std::string title;
    std::function<void(GtkWidget*)> checks;
    bool done = false;
  };
  // Heap-allocated because the timer outlives this call; the callback deletes it once the checks
  // have run.
  auto* pending = new Pending{title, std::move(checks)};
  // A 100 ms timer does the polling. It fires inside the modal dialog's own main loop, which the
  // caller enters after WhenShown returns.
  g_timeout_add(100, +[](gpointer data) -> gboolean {
    auto* p = static_cast<Pending*>(data);
    // done guards against re-entry: the checks pump events, which can fire this same timer before
    // it is removed.
    if (p->done) return G_SOURCE_CONTINUE;
    GtkWidget* window = FindWindow(p->title);
    if (window == nullptr || !gtk_widget_get_mapped(window)) return G_SOURCE_CONTINUE;
    p->done = true;
    // The checks must end the dialog with a click or a key; otherwise the modal loop the caller
    // entered does not return.
    p->checks(window);
    delete p;
    return G_SOURCE_REMOVE;
  }, pending);
}

void ProbeVersion(orb::ui::IUserInterface& ui) {
  const std::string name = U8(LoadString(orb::ui::IDS_PRODUCT_NAME));
  // The reference captures stay valid because the checks run inside RunMainDialog below, before
  // this function returns.
  WhenShown(name, [&](GtkWidget* dialog) {
    Check("product-name label", Shown(Find(dialog, 1010)), name + " " + ORBDL_VERSION_TEXT);
    Check("copyright label", Shown(Find(dialog, 1013)), ORBDL_COPYRIGHT_TEXT);
    Check("OK button", Shown(Find(dialog, 1)), "OK");
    CheckTrue("OK is the default button", Find(dialog, 1) != nullptr && gtk_widget_has_default(Find(dialog, 1)));
    CheckTrue("the program icon is shown", Find(dialog, "icon") != nullptr);
    CheckTrue("no close box, as without a system menu", !gtk_window_get_deletable(GTK_WINDOW(dialog)));
    const Geometry product = Where(Find(dialog, 1010), dialog), ok = Where(Find(dialog, 1), dialog),
                   copyright = Where(Find(dialog, 1013), dialog);
    CheckTrue("OK right of the product line, the copyright below both",
              ok.x >= product.x + product.width && copyright.y >= product.y + product.height);
    Capture(dialog, "version");
    gtk_button_clicked(GTK_BUTTON(Find(dialog, 1)));
  });
  COrbdlDlg logic(ui, {L"orbdl"});
  // Blocks in the dialog's loop. The WhenShown timer runs the checks and clicks OK, which ends it.
  ui.RunMainDialog(&logic);
  CheckTrue("the dialog is gone after OK", FindWindow(name) == nullptr);
}

void ProbeProgress(orb::ui::IUserInterface& ui) {
  const std::string name = U8(LoadString(orb::ui::IDS_PRODUCT_NAME));
  // This dialog is not modal, so the probe keeps control and pumps events itself instead of using
  // WhenShown.
  CDownloadProgressDialog dialog(ui);
  CheckTrue("the dialog was created", dialog.Create() == S_OK);
  dialog.SetTitle(L"Sample clip");
  dialog.SetStatus(LoadString(orb::ui::IDS_DOWNLOADING));
  dialog.ResetCounters();
  dialog.SetTotalBytes(20480000);
  dialog.SetRange(10000);
  // The first update after ResetCounters always refreshes. The second, at 5000 of a range of
  // 10000, gives 50 % and 10240000 of 20480000 bytes, shown as 10 MB / 20 MB.
  dialog.UpdateProgress(0, 0);
  dialog.UpdateProgress(10240000, 5000);
  // The caption carries the percentage, so waiting for it also waits until the second update
  // reaches the window.
  GtkWidget* window = WaitForWindow("50 % / Sample clip");
  CheckTrue("window with caption \"50 % / Sample clip\"", window != nullptr);
  if (window == nullptr) return;
  Check("status", Shown(Find(window, orb::ui::kProgressStatus)), U8(LoadString(orb::ui::IDS_DOWNLOADING)));
  Check("title", Shown(Find(window, orb::ui::kProgressTitle)), "Sample clip");
  Check("percentage", Shown(Find(window, orb::ui::kProgressPercent)), "50 %");
  Check("size", Shown(Find(window, orb::ui::kProgressSize)), "10 MB / 20 MB");
  GtkWidget* cancel = Find(window, orb::ui::kProgressCancelButton);
  Check("Cancel button", Shown(cancel), U8(LoadString(orb::ui::IDS_CANCEL)));
  GtkWidget* bar = Find(window, orb::ui::kProgressBar);
  // An exact comparison holds because 5000 of 10000 is exactly 0.5.
  CheckTrue("progress bar at half", bar != nullptr && gtk_progress_bar_get_fraction(GTK_PROGRESS_BAR(bar)) == 0.5);
  const Geometry barAt = Where(bar, window), cancelAt = Where(cancel, window);
  const Geometry sizeAt = Where(Find(window, orb::ui::kProgressSize), window);
  CheckTrue("Cancel at the bar's right edge, below it, beside the size",
            cancelAt.x + cancelAt.width == barAt.x + barAt.width && cancelAt.y > barAt.y + barAt.height &&
                sizeAt.x == barAt.x && sizeAt.x + sizeAt.width <= cancelAt.x);
  Capture(window, "progress");

  // The Cancel button asks the question; the dialog stays and goes on.
  gtk_button_clicked(GTK_BUTTON(cancel));
  // Excludes the progress window, so only a new window with the product-name title can match.
  GtkWidget* question = WaitForWindow(name, window);
  CheckTrue("Cancel opened the cancel question", question != nullptr);
  if (question == nullptr) return;
  Check("question", Shown(Find(question, orb::ui::kMessageTextId)),
        U8(LoadString(orb::ui::IDS_ASK_CANCEL_DOWNLOAD)));
  GtkWidget* yes = Find(question, orb::ui::kButtonYes);
  GtkWidget* no = Find(question, orb::ui::kButtonNo);
  Check("Yes button", Shown(yes), "Yes");
  Check("No button", Shown(no), "No");
  CheckTrue("No is the default", no != nullptr && gtk_widget_has_default(no) && gtk_widget_is_focus(no));
  CheckTrue("the question has no owner", gtk_window_get_transient_for(GTK_WINDOW(question)) == nullptr);
  // A second Cancel while the question is open must not open another; the search below excludes
  // the first question.
  gtk_button_clicked(GTK_BUTTON(cancel));
  PumpFor(200);
  CheckTrue("a second click asks nothing more", FindWindow(name, question) == nullptr);
  // 5500 of 10000 gives 55 %, and the window must show it while the question is still open.
  dialog.UpdateProgress(1024000, 5500);
  Check("the progress goes on under the question", Shown(Find(window, orb::ui::kProgressPercent)), "55 %");
  CheckTrue("not cancelled before an answer", !dialog.IsCancelled());
  Capture(question, "question");
  gtk_button_clicked(GTK_BUTTON(yes));
  PumpFor(200);
  CheckTrue("Yes cancels", dialog.IsCancelled());
  CheckTrue("the question is gone", FindWindow(name, window) == nullptr);
  // The caption still reads 55 % because no update followed the answer.
  CheckTrue("the progress dialog stays until destroyed", FindWindow("55 % / Sample clip") == window);
  dialog.DestroyWindow();
  PumpFor(100);
  CheckTrue("destroyed, the progress dialog is gone", FindWindow("55 % / Sample clip") == nullptr);

  // Enter, Esc and the close box ask the question too; destroying the
  // dialog closes an open question.
  for (const char* how : {"Enter", "Esc", "the close box"}) {
    // Each pass builds a fresh dialog. With no update yet, its caption is the product name, which
    // is also the question's title; hence the except argument below.
    CDownloadProgressDialog again(ui);
    again.Create();
    GtkWidget* w = WaitForWindow(name);
    if (w == nullptr) {
      CheckTrue(std::string("a dialog for ") + how, false);
      continue;
    }
    const std::string what(how);
    if (what == "Enter") {
      PressKey(w, GDK_KEY_Return);
    } else if (what == "Esc") {
      PressKey(w, GDK_KEY_Escape);
    } else {
      PressCloseBox(w);
    }
    GtkWidget* asked = WaitForWindow(name, w);
    CheckTrue(what + " opened the cancel question", asked != nullptr);
    // Searching while excluding the question must still find the progress dialog itself.
    CheckTrue(what + ": the progress dialog stays open", FindWindow(name, asked) == w);
    again.DestroyWindow();
    PumpFor(100);
    // No window of that title is left, so both the dialog and its question are gone.
    CheckTrue(what + ": destroying the dialog closed the question", FindWindow(name) == nullptr);
  }
}

// A fake desktop browser (set up by the test through XDG_DATA_HOME and
// XDG_CONFIG_HOME) writes the address it was given to WORK_DIR/browser.
std::string BrowserMarker() { return g_work + "/browser"; }
// Polls the marker every 100 ms while pumping events. A missing or empty file counts as no answer,
// and "" means time ran out.
std::string WaitForBrowser(int milliseconds) {
  for (int waited = 0; waited < milliseconds; waited += 100) {
    std::ifstream in(BrowserMarker());
    std::stringstream got;
    got << in.rdbuf();
    if (!got.str().empty()) return got.str();
    PumpFor(100);
  }
  return "";
}

void ProbeLink(orb::ui::IUserInterface& ui, bool longLink) {
  const std::string name = U8(LoadString(orb::ui::IDS_PRODUCT_NAME));
  std::wstring message = LoadString(orb::ui::IDS_MUST_UPDATE);
  std::wstring url;
  if (longLink) {
    url = L"http://www.vora.example/orbdl/";
    while (url.size() < 3 * message.size()) url += L"WWWWWWW/";
    url += L"update.html";
  } else {
    url = L"http://www.vora.example/orbdl/update.html";
  }
  // Removes any marker left by an earlier run, so only this click can produce one.
  unlink(BrowserMarker().c_str());
  WhenShown(name, [&](GtkWidget* dialog) {
    GtkWidget* text = Find(dialog, 1006);
    GtkWidget* link = Find(dialog, 1007);
    GtkWidget* ok = Find(dialog, 1);
    Check("message", Shown(text), U8(message));
    Check("link", Shown(link), U8(url));
    Check("OK button", Shown(ok), U8(LoadString(orb::ui::IDS_OK)));
    CheckTrue("the link is a link", link != nullptr && gtk_label_get_use_markup(GTK_LABEL(link)));
    const Geometry t = Where(text, dialog), l = Where(link, dialog), o = Where(ok, dialog);
    CheckTrue("message at least 222 wide (" + std::to_string(t.width) + ")", t.width >= 222);
    CheckTrue("message 14 from the left, the dialog message width + 28 wide",
              t.x == 14 && gtk_widget_get_allocated_width(dialog) == t.width + 28);
    CheckTrue("no close box, as without a system menu", !gtk_window_get_deletable(GTK_WINDOW(dialog)));
    CheckTrue("link under the message, within its width", l.x == t.x && l.width == t.width && l.y >= t.y + t.height);
    CheckTrue("OK below the link", o.y >= l.y + l.height);
    // One pixel is allowed for rounding when the widths are halved.
    CheckTrue("OK centred under the message", std::abs((o.x + o.width / 2) - (t.x + t.width / 2)) <= 1);
    const int lines = link != nullptr ? pango_layout_get_line_count(gtk_label_get_layout(GTK_LABEL(link))) : 0;
    if (longLink) {
      CheckTrue("long link wraps onto " + std::to_string(lines) + " lines", lines > 1);
      int w = 0, h = 0;
      pango_layout_get_pixel_size(gtk_label_get_layout(GTK_LABEL(link)), &w, &h);
      // The label's allocation must hold the whole layout, so no wrapped line is cut off.
      CheckTrue("every line of the link shown (" + std::to_string(h) + " of " + std::to_string(l.height) + ")",
                h <= l.height && w <= l.width);
    } else {
      CheckTrue("short link on one line", lines == 1);
    }
    Capture(dialog, longLink ? "longlink" : "link");
    if (!longLink) {
      // What a click on the link does: the label reports the address.
      gboolean handled = FALSE;
      // Emits the label's activate-link signal as a click would, with the address the link
      // carries.
      g_signal_emit_by_name(link, "activate-link", U8(url).c_str(), &handled);
      Check("a click opened the link in the desktop's browser", WaitForBrowser(10000), U8(url));
    }
    gtk_button_clicked(GTK_BUTTON(ok));
  });
  ui.ShowUrlMessage(message, url);
  CheckTrue("the notice is gone after OK", FindWindow(name) == nullptr);
}

// A link text that hides a file:// address behind a blank is shown as text
// and opens nothing, even when a click reports the file:// address.
void ProbeBadLink(orb::ui::IUserInterface& ui) {
  const std::string name = U8(LoadString(orb::ui::IDS_PRODUCT_NAME));
  const std::string command = g_work + "/badlink.sh";
  const std::string marker = g_work + "/badlink.marker";
  unlink(marker.c_str());
  unlink(BrowserMarker().c_str());
  {
    std::ofstream out(command);
    out << "#!/bin/sh\necho opened > '" << marker << "'\n";
  }
  // Made executable so that opening it would actually run it.
  chmod(command.c_str(), 0755);
  const std::wstring url = L"http://x/ file://" + orb::Utf8ToWide(command);
  WhenShown(name, [&](GtkWidget* dialog) {
    GtkWidget* link = Find(dialog, 1007);
    Check("link", Shown(link), U8(url));
    CheckTrue("shown as text, not as a link", link != nullptr && !gtk_label_get_use_markup(GTK_LABEL(link)));
    gboolean handled = FALSE;
    g_signal_emit_by_name(link, "activate-link", ("file://" + command).c_str(), &handled);
    // handled must be TRUE: the notice takes the click itself instead of leaving it to GTK's
    // default handling.
    CheckTrue("the click was taken by the notice", handled != FALSE);
    // Gives anything launched 1.5 s to write its marker before the check that neither marker
    // exists.
    PumpFor(1500);
    CheckTrue("a click on the file:// part opened nothing",
              access(marker.c_str(), F_OK) != 0 && access(BrowserMarker().c_str(), F_OK) != 0);
    Capture(dialog, "badlink");
    gtk_button_clicked(GTK_BUTTON(Find(dialog, 1)));
  });
  ui.ShowUrlMessage(LoadString(orb::ui::IDS_MUST_UPDATE), url);
}

void ProbeMessages(orb::ui::IUserInterface& ui) {
  const std::wstring caption = LoadString(orb::ui::IDS_PRODUCT_NAME);
  const std::string name = U8(caption);
  struct Case {
    const char* picture;
    unsigned text;
    orb::ui::Icon icon;
    orb::ui::Buttons buttons;
    bool secondIsDefault;
    std::vector<std::pair<int, std::string>> expected;  // buttons, left to right
    const char* iconName;
    guint key;  // pressed to answer
    int answer;
  };
  const Case cases[] = {
      {"message", orb::ui::IDS_DOWNLOAD_COMPLETED, orb::ui::Icon::kInformation, orb::ui::Buttons::kOk, false,
       {{orb::ui::kButtonOk, "OK"}}, "dialog-information", GDK_KEY_Return, orb::ui::kButtonOk},
      {"retry", orb::ui::IDS_CONNECT_DEVICE, orb::ui::Icon::kWarning, orb::ui::Buttons::kRetryCancel, false,
       {{orb::ui::kButtonRetry, "Retry"}, {orb::ui::kButtonCancel, "Cancel"}}, "dialog-warning", GDK_KEY_Escape,
       orb::ui::kButtonCancel},
      {"yesno", orb::ui::IDS_ASK_CANCEL_COPY, orb::ui::Icon::kNone, orb::ui::Buttons::kYesNo, true,
       {{orb::ui::kButtonYes, "Yes"}, {orb::ui::kButtonNo, "No"}}, nullptr, GDK_KEY_Return, orb::ui::kButtonNo},
  };
  for (const Case& c : cases) {
    const std::string what = c.picture;
    // c and what are captured by reference; they stay valid because ShowMessageBox below runs the
    // checks before this iteration ends.
    WhenShown(name, [&](GtkWidget* box) {
      Check(what + " text", Shown(Find(box, orb::ui::kMessageTextId)), U8(LoadString(c.text)));
      GtkWidget* icon = Find(box, "icon");
      const char* iconName = nullptr;
      if (icon != nullptr) gtk_image_get_icon_name(GTK_IMAGE(icon), &iconName, nullptr);
      Check(what + " icon", iconName != nullptr ? iconName : "none", c.iconName != nullptr ? c.iconName : "none");
      int lastRight = -1;
      for (std::size_t i = 0; i < c.expected.size(); ++i) {
        GtkWidget* button = Find(box, c.expected[i].first);
        Check(what + " button " + std::to_string(i + 1), Shown(button), c.expected[i].second);
        if (button == nullptr) continue;
        const Geometry at = Where(button, box);
        CheckTrue(what + " buttons left to right", at.x > lastRight);
        lastRight = at.x + at.width;
        // The first button is the default unless secondIsDefault is set. In the yes-no case only
        // button 2, No, must be the default and hold focus.
        const bool isDefault = (i == 1) == c.secondIsDefault;
        CheckTrue(what + " default button " + std::to_string(i + 1) + (isDefault ? "" : " not"),
                  (gtk_widget_has_default(button) && gtk_widget_is_focus(button)) == isDefault);
      }
      CheckTrue(what + " close box only where Esc answers",
                gtk_window_get_deletable(GTK_WINDOW(box)) == (c.buttons != orb::ui::Buttons::kYesNo));
      Capture(box, c.picture);
      // The key ends the box. Return activates the default, so the yes-no case answers No and the
      // message case OK; Escape answers Cancel in the retry case.
      PressKey(box, c.key);
    });
    orb::ui::MessageBoxSpec spec;
    spec.caption = caption;
    spec.text = LoadString(c.text);
    spec.icon = c.icon;
    spec.buttons = c.buttons;
    spec.secondIsDefault = c.secondIsDefault;
    const int answer = ui.ShowMessageBox(spec);
    CheckTrue(what + " answered " + std::to_string(answer), answer == c.answer);
    CheckTrue(what + " is gone", FindWindow(name) == nullptr);
  }

  // The program asked to end (SIGTERM, logout) while a question is open:
  // the box goes with the answer that ends the run, and no box follows.
  WhenShown(name, [](GtkWidget*) { orb::platform::RequestTermination(); });
  orb::ui::MessageBoxSpec retry;
  retry.caption = caption;
  retry.text = LoadString(orb::ui::IDS_CONNECT_DEVICE);
  retry.buttons = orb::ui::Buttons::kRetryCancel;
  // Times the call. The check allows up to 5 s, so it fails only if the box outlives the end
  // request by far.
  const gint64 asked = g_get_monotonic_time();
  const int ended = ui.ShowMessageBox(retry);
  CheckTrue("the end of the program answered Cancel (" + std::to_string(ended) + ") within about a second",
            ended == orb::ui::kButtonCancel && g_get_monotonic_time() - asked < 5000000);
  CheckTrue("the question is gone", FindWindow(name) == nullptr);
  retry.buttons = orb::ui::Buttons::kOk;
  // After the termination request, an OK box must return kButtonOk without any window appearing,
  // so no WhenShown is queued for it.
  const int notice = ui.ShowMessageBox(retry);
  CheckTrue("no box once the program ends", notice == orb::ui::kButtonOk && FindWindow(name) == nullptr);
}

}  // namespace

int main(int argc, char** argv) {
  // Wrong usage exits with 2, which differs from the 1 used for failed checks.
  if (argc != 4) {
    std::fprintf(stderr, "usage: gtk_dialog_probe version|progress|link|longlink|badlink|messages OUT_DIR WORK_DIR\n");
    return 2;
  }
  const std::string mode = argv[1];
  g_out = argv[2];
  g_work = argv[3];
  // English strings make the expected texts such as OK, Yes and No match.
  orb::ui::SetCurrentLanguage(orb::ui::kLangEnglish);
  auto ui = orb::ui::CreateGtkUserInterface();
  // Without a display this check fails and every probe is skipped, but the verdict line is still
  // printed.
  CheckTrue("GTK opened the display", ui != nullptr);
  if (ui != nullptr) {
    if (mode == "version") {
      ProbeVersion(*ui);
    } else if (mode == "progress") {
      ProbeProgress(*ui);
    } else if (mode == "link" || mode == "longlink") {
      ProbeLink(*ui, mode == "longlink");
    } else if (mode == "badlink") {
      ProbeBadLink(*ui);
    } else if (mode == "messages") {
      ProbeMessages(*ui);
    } else {
      // An unknown mode is a failed check, so the run ends with PROBE FAIL.
      CheckTrue("known mode " + mode, false);
    }
  }
  // The last line of output; the exit code follows the same flag.
  std::printf("PROBE %s %s\n", g_failed ? "FAIL" : "PASS", mode.c_str());
  return g_failed ? 1 : 0;
}
