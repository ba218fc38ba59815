// GTK backend of the components: standard widgets for the windowed ones, Cairo and Pango for the
// drawn ones. The program's text is UTF-8, as GTK's is.
#include "ui/gtk/Native.h"

#include "base/Text.h"

#include <cmath>
#include <cstring>
#include <cstdlib>

namespace {

GtkWidget* Widget(NativeHandle h)
{
    return static_cast<GtkWidget*>(h);
}

// The widget that takes the keyboard focus for a control (the text view inside the message box's
// scrolling frame, say).
GtkWidget* FocusWidget(NativeHandle h)
{
    auto* inner = static_cast<GtkWidget*>(g_object_get_data(G_OBJECT(h), "announcer-focus"));
    return inner ? inner : Widget(h);
}

int Scaled(const TForm& form, int pixels)
{
    return form.Scale(pixels);
}

// What GTK is given: strictly valid UTF-8, which it insists on.
std::string Utf8(const std::string& text)
{
    return ValidUtf8(text);
}

std::string FromGtk(const char* utf8)
{
    return utf8 ? std::string(utf8) : std::string();
}

// A one-line edit box's typing limit, counted in characters (text the program sets is not cut), and
// whether the operator has changed its text since the program set it.
struct EntryLimit {
    int maxLength = 0;
    bool settingText = false;
    bool modified = false;
};

void OnEntryChanged(GtkEditable*, gpointer data) noexcept
{
    auto* limit = static_cast<EntryLimit*>(data);
    if (!limit->settingText) {
        limit->modified = true;
    }
}

void OnEntryInsert(GtkEditable* editable, gchar* text, gint length, gint* position, gpointer data) noexcept
{
    auto* limit = static_cast<EntryLimit*>(data);
    if (limit->settingText) {
        return;
    }
    if (TApplication::Native::HoldInsertion(GTK_WIDGET(editable), text, length, *position)) {
        g_signal_stop_emission_by_name(editable, "insert-text");
        return;
    }
    // What the operator puts in (a paste, a drop) is taken up to its first line break, Unicode's own
    // too: GTK's truncate-multiline knows only CR and LF.
    std::string inserted(text, length < 0 ? std::strlen(text) : static_cast<std::size_t>(length));
    std::size_t lineBreak = FindLineBreak(inserted, 0);
    if (lineBreak != std::string::npos) {
        g_signal_stop_emission_by_name(editable, "insert-text");
        if (lineBreak > 0) {
            gtk_editable_insert_text(editable, inserted.c_str(), static_cast<gint>(lineBreak), position);
        }
        return;
    }
    if (limit->maxLength <= 0) {
        return;
    }
    glong incoming = g_utf8_strlen(text, length);
    glong room = limit->maxLength - static_cast<glong>(gtk_entry_get_text_length(GTK_ENTRY(editable)));
    if (incoming <= room) {
        return;
    }
    g_signal_stop_emission_by_name(editable, "insert-text");
    if (room > 0) {
        const gchar* end = g_utf8_offset_to_pointer(text, room);
        g_signal_handlers_block_by_func(editable, reinterpret_cast<gpointer>(OnEntryInsert), data);
        gtk_editable_insert_text(editable, text, static_cast<gint>(end - text), position);
        g_signal_handlers_unblock_by_func(editable, reinterpret_cast<gpointer>(OnEntryInsert), data);
    }
    gtk_widget_error_bell(GTK_WIDGET(editable));
}

// Text put into the message box (a paste, a drop) shows a row break wherever it has a line break:
// Unicode's own become the box's, as CR and LF already are.
void OnMemoInsert(GtkTextBuffer* buffer, GtkTextIter* location, gchar* text, gint length, gpointer view) noexcept
{
    if (TApplication::Native::HoldInsertion(GTK_WIDGET(view), text, length, gtk_text_iter_get_offset(location))) {
        g_signal_stop_emission_by_name(buffer, "insert-text");
        return;
    }
    std::string inserted(text, length < 0 ? std::strlen(text) : static_cast<std::size_t>(length));
    for (const char* unicodeBreak : {"\xC2\x85", "\xE2\x80\xA8", "\xE2\x80\xA9"}) {
        if (inserted.find(unicodeBreak) != std::string::npos) {
            std::string rows = MultiLinePaste(inserted, "\n");
            g_signal_stop_emission_by_name(buffer, "insert-text");
            gtk_text_buffer_insert(buffer, location, rows.c_str(), static_cast<gint>(rows.size()));
            return;
        }
    }
}

void OnButtonClicked(GtkWidget*, gpointer button) noexcept
{
    Guarded([&] { static_cast<TButton*>(button)->Click(); });
}

void OnToggled(GtkWidget*, gpointer box) noexcept
{
    Guarded([&] { static_cast<TCheckBox*>(box)->Click(); });
}

void OnSpinClicked(GtkWidget* arrow, gpointer data) noexcept
{
    int delta = GPOINTER_TO_INT(g_object_get_data(G_OBJECT(arrow), "announcer-step"));
    Guarded([&] { static_cast<TUpDown*>(data)->Step(delta); });
}

gboolean OnAssociateKey(GtkWidget*, GdkEventKey* event, gpointer data) noexcept
{
    guint mods = event->state & gtk_accelerator_get_default_mod_mask();
    int delta = 0;
    if (event->keyval == GDK_KEY_Up || event->keyval == GDK_KEY_KP_Up) {
        delta = 1;
    } else if (event->keyval == GDK_KEY_Down || event->keyval == GDK_KEY_KP_Down) {
        delta = -1;
    }
    if (delta == 0 || mods != 0) {
        return FALSE;
    }
    Guarded([&] { static_cast<TUpDown*>(data)->Step(delta); });
    return TRUE;
}

// A small solid triangle pointing up or down, centred, in the text colour of the button it is on.
gboolean DrawArrow(GtkWidget* glyph, cairo_t* cr, gpointer) noexcept
{
    double width = gtk_widget_get_allocated_width(glyph), height = gtk_widget_get_allocated_height(glyph);
    double half = std::max(2.0, std::floor(std::min(width / 2 - 1, height - 2)));
    double x = std::floor(width / 2), y = std::floor(height / 2);
    GdkRGBA colour;
    gtk_style_context_get_color(gtk_widget_get_style_context(glyph), gtk_widget_get_state_flags(glyph), &colour);
    gdk_cairo_set_source_rgba(cr, &colour);
    bool up = GPOINTER_TO_INT(g_object_get_data(G_OBJECT(glyph), "announcer-step")) > 0;
    double tip = up ? y - half / 2 : y + half / 2, base = up ? y + half / 2 : y - half / 2;
    cairo_move_to(cr, x - half, base);
    cairo_line_to(cr, x + half, base);
    cairo_line_to(cr, x, tip);
    cairo_close_path(cr);
    cairo_fill(cr);
    return FALSE;
}

void SetAccessibleName(GtkWidget* widget, const std::string& name)
{
    if (AtkObject* accessible = gtk_widget_get_accessible(widget)) {
        atk_object_set_name(accessible, Utf8(name).c_str());
    }
}

}  // namespace

TLabel::TLabel(TForm& owner, const TLabelDesign& design)
    : TGraphicControl(owner, design.bounds),
      caption_(design.caption),
      font_(design.font),
      native_(std::make_unique<Native>(Native{CreateDesignFont(font_)}))
{
}

TLabel::~TLabel() = default;

void TLabel::Paint(NativeHandle canvas) const
{
    auto* cr = static_cast<cairo_t*>(canvas);
    GObjectRef<PangoLayout> layout(pango_cairo_create_layout(cr));
    // Crisp edges, as the design's bitmap font has: no grey fringe when see-through.
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_NONE);
    pango_cairo_context_set_font_options(pango_layout_get_context(layout.Get()), options);
    cairo_font_options_destroy(options);
    pango_layout_context_changed(layout.Get());
    pango_layout_set_font_description(layout.Get(), native_->font.Get());
    std::string text = Utf8(caption_);
    pango_layout_set_text(layout.Get(), text.c_str(), -1);
    double r, g, b;
    ToRgb(font_.Color, r, g, b);
    cairo_set_source_rgb(cr, r, g, b);
    // Sized to its text: drawn unclipped from its top-left corner.
    cairo_move_to(cr, Scaled(owner_, bounds_.Left), Scaled(owner_, bounds_.Top));
    pango_cairo_show_layout(cr, layout.Get());
}

void TLabel::SetFocusControl(TWinControl& control)
{
    std::string name = caption_;
    if (!name.empty() && name.back() == ':') {
        name.pop_back();
    }
    SetAccessibleName(FocusWidget(control.Handle()), name);
}

TBevel::TBevel(TForm& owner, TBounds bounds) : TGraphicControl(owner, bounds) {}

void TBevel::Paint(NativeHandle canvas) const
{
    auto* cr = static_cast<cairo_t*>(canvas);
    int left = Scaled(owner_, bounds_.Left), right = Scaled(owner_, bounds_.Left + bounds_.Width);
    int top = Scaled(owner_, bounds_.Top);
    int thickness = std::max(1, Scaled(owner_, 1));
    // A light line over a dark one: raised.
    const double shades[2] = {1.0, 128 / 255.0};
    for (int row = 0; row < 2; ++row) {
        cairo_set_source_rgb(cr, shades[row], shades[row], shades[row]);
        cairo_rectangle(cr, left, top + row * thickness, right - left, thickness);
        cairo_fill(cr);
    }
}

TImage::TImage(TForm& owner, TBounds bounds, int iconResource)
    : TGraphicControl(owner, bounds), iconResource_(iconResource), icon_(LoadIcon(iconResource, owner.Scale(32)))
{
}

// The toolkit lays the window out at each monitor's scale itself.
void TLabel::Rescale() {}
void TImage::Rescale() {}
void TWinControl::Rescale() {}

TImage::~TImage()
{
    if (icon_) {
        g_object_unref(icon_);
    }
}

void TImage::Paint(NativeHandle canvas) const
{
    if (!icon_) {
        return;
    }
    auto* cr = static_cast<cairo_t*>(canvas);
    gdk_cairo_set_source_pixbuf(cr, static_cast<GdkPixbuf*>(icon_), Scaled(owner_, bounds_.Left),
                                Scaled(owner_, bounds_.Top));
    // On a denser screen (a scale of 2) each of the drawing's pixels is a square of the screen's, crisp
    // as the drawing is, not blended with its neighbours.
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
    cairo_paint(cr);
}

TWinControl::~TWinControl()
{
    owner_.RemoveWinControl(this);
    if (handle_) {
        g_signal_handlers_disconnect_by_data(handle_, this);
        gtk_widget_destroy(Widget(handle_));
    }
}

// A control reaching past the client area is clipped to it, as the design's single border clips it.
void TWinControl::Native::Attach(TWinControl& control, GtkWidget* widget)
{
    TForm& owner = control.owner_;
    const TBounds& b = control.bounds_;
    GtkWidget* client = gtk_bin_get_child(GTK_BIN(owner.Handle()));
    int clientWidth = 0, clientHeight = 0;
    gtk_widget_get_size_request(client, &clientWidth, &clientHeight);
    int left = Scaled(owner, b.Left), top = Scaled(owner, b.Top);
    int width = std::min(Scaled(owner, b.Left + b.Width), clientWidth) - left;
    int height = std::min(Scaled(owner, b.Top + b.Height), clientHeight) - top;
    gtk_widget_set_size_request(widget, width, height);
    // The font before the widget joins the window: on a realized window a later one is a style
    // change, which the theme animates through every size between GTK's default and the design's.
    ApplyDesignFont(widget, control.font_);
    gtk_layout_put(GTK_LAYOUT(client), widget, left, top);
    gtk_widget_show_all(widget);
    control.handle_ = widget;
    owner.AddWinControl(&control);
}

void TWinControl::SetFocus()
{
    gtk_widget_grab_focus(FocusWidget(handle_));
}

bool TWinControl::CanFocus() const
{
    return gtk_widget_is_visible(Widget(handle_)) && gtk_widget_is_sensitive(Widget(handle_));
}

void TWinControl::SetHint(const std::string& hint)
{
    gtk_widget_set_tooltip_text(Widget(handle_), Utf8(hint).c_str());
    AtkObject* accessible = gtk_widget_get_accessible(FocusWidget(handle_));
    const char* name = accessible ? atk_object_get_name(accessible) : nullptr;
    if (name == nullptr || *name == '\0') {
        SetAccessibleName(FocusWidget(handle_), hint);
    }
}

TButton::TButton(TForm& owner, const TButtonDesign& design)
    : TWinControl(owner, design), default_(design.isDefault), mnemonic_(MnemonicOf(design.caption))
{
    const std::string& caption = design.caption;
    // "&S" marks the mnemonic and "&&" a plain "&"; GTK marks it with "_", so a literal "_" doubles.
    std::string label;
    bool marked = false;
    for (std::size_t i = 0; i < caption.size(); ++i) {
        if (caption[i] == '&' && i + 1 < caption.size()) {
            if (caption[i + 1] != '&' && !marked) {
                marked = true;
                label += '_';
                continue;
            }
            ++i;
        } else if (caption[i] == '_') {
            label += '_';
        }
        label += caption[i];
    }
    GtkWidget* button = gtk_button_new_with_mnemonic(Utf8(label).c_str());
    Native::Attach(*this, button);
    if (design.isDefault) {
        gtk_widget_set_can_default(button, TRUE);
        gtk_widget_grab_default(button);
    }
    g_signal_connect(button, "clicked", G_CALLBACK(OnButtonClicked), this);
}

TCheckBox::TCheckBox(TForm& owner, const TCheckBoxDesign& design) : TWinControl(owner, design)
{
    GtkWidget* box = design.caption.empty() ? gtk_check_button_new()
                                            : gtk_check_button_new_with_label(Utf8(design.caption).c_str());
    Native::Attach(*this, box);
    g_signal_connect(box, "toggled", G_CALLBACK(OnToggled), this);
}

bool TCheckBox::Checked() const
{
    return gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(handle_));
}

TRadioButton::TRadioButton(TForm& owner, const TRadioButtonDesign& design) : TWinControl(owner, design)
{
    // The form's radio buttons form one group: selecting one clears the others.
    GObject* form = G_OBJECT(owner.Handle());
    auto* first = static_cast<GtkRadioButton*>(g_object_get_data(form, "announcer-radio-group"));
    GtkWidget* radio = gtk_radio_button_new_with_label_from_widget(first, Utf8(design.caption).c_str());
    if (!first) {
        g_object_set_data(form, "announcer-radio-group", radio);
    }
    Native::Attach(*this, radio);
    SetChecked(design.checked);
}

bool TRadioButton::Checked() const
{
    return gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(handle_));
}

void TRadioButton::SetChecked(bool checked)
{
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(handle_), checked);
}

TEdit::TEdit(TForm& owner, const TEditDesign& design) : TWinControl(owner, design)
{
    GtkWidget* entry = gtk_entry_new();
    auto* limit = new EntryLimit{design.maxLength, false, false};
    g_object_set_data_full(G_OBJECT(entry), "announcer-limit", limit, [](gpointer p) { delete static_cast<EntryLimit*>(p); });
    g_signal_connect(entry, "insert-text", G_CALLBACK(OnEntryInsert), limit);
    g_signal_connect(entry, "changed", G_CALLBACK(OnEntryChanged), limit);
    gtk_entry_set_width_chars(GTK_ENTRY(entry), 1);  // the design's width, not a width in characters
    // A paste is taken up to its first line break (a spreadsheet cell copies with one), as the Windows
    // edit box takes it: a one-line box never holds a line break that the operator did not see.
    g_object_set(entry, "truncate-multiline", TRUE, nullptr);
    if (design.passwordChar) {
        gtk_entry_set_visibility(GTK_ENTRY(entry), FALSE);
        gtk_entry_set_invisible_char(GTK_ENTRY(entry), static_cast<unsigned char>(design.passwordChar));
    }
    Native::Attach(*this, entry);
    SetText(design.text);
}

std::string TEdit::Text() const
{
    return FromGtk(gtk_entry_get_text(GTK_ENTRY(handle_)));
}

void TEdit::SetText(const std::string& text)
{
    auto* limit = static_cast<EntryLimit*>(g_object_get_data(G_OBJECT(handle_), "announcer-limit"));
    limit->settingText = true;
    gtk_entry_set_text(GTK_ENTRY(handle_), Utf8(text).c_str());
    limit->settingText = false;
    limit->modified = false;
}

bool TEdit::Modified() const
{
    return static_cast<EntryLimit*>(g_object_get_data(G_OBJECT(handle_), "announcer-limit"))->modified;
}

void TEdit::SelectAll()
{
    gtk_editable_select_region(GTK_EDITABLE(handle_), 0, -1);
}

TMemo::TMemo(TForm& owner, const TMemoDesign& design) : TWinControl(owner, design)
{
    // A text view that wraps at its width, in a frame that scrolls with the caret but shows no bars.
    GtkWidget* frame = gtk_scrolled_window_new(nullptr, nullptr);
    gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(frame), GTK_POLICY_NEVER, GTK_POLICY_EXTERNAL);
    gtk_scrolled_window_set_shadow_type(GTK_SCROLLED_WINDOW(frame), GTK_SHADOW_IN);
    gtk_scrolled_window_set_overlay_scrolling(GTK_SCROLLED_WINDOW(frame), FALSE);
    gtk_style_context_add_class(gtk_widget_get_style_context(frame), "memo");
    GtkWidget* view = gtk_text_view_new();
    gtk_text_view_set_wrap_mode(GTK_TEXT_VIEW(view), GTK_WRAP_WORD_CHAR);
    gtk_text_view_set_left_margin(GTK_TEXT_VIEW(view), 2);
    gtk_text_view_set_right_margin(GTK_TEXT_VIEW(view), 2);
    gtk_container_add(GTK_CONTAINER(frame), view);
    g_object_set_data(G_OBJECT(frame), "announcer-focus", view);
    g_signal_connect(gtk_text_view_get_buffer(GTK_TEXT_VIEW(view)), "insert-text", G_CALLBACK(OnMemoInsert), view);
    ApplyDesignFont(view, design.font);
    Native::Attach(*this, frame);
}

void TMemo::SetText(const std::string& text)
{
    GtkTextBuffer* buffer = gtk_text_view_get_buffer(GTK_TEXT_VIEW(FocusWidget(handle_)));
    gtk_text_buffer_set_text(buffer, Utf8(text).c_str(), -1);
}

std::string TMemo::Text() const
{
    GtkTextBuffer* buffer = gtk_text_view_get_buffer(GTK_TEXT_VIEW(FocusWidget(handle_)));
    GtkTextIter start, end;
    gtk_text_buffer_get_bounds(buffer, &start, &end);
    GChars text(gtk_text_buffer_get_text(buffer, &start, &end, FALSE));
    return FromGtk(text.Get());
}

void TMemo::AppendText(const std::string& text)
{
    GtkTextView* view = GTK_TEXT_VIEW(FocusWidget(handle_));
    GtkTextBuffer* buffer = gtk_text_view_get_buffer(view);
    GtkTextIter end;
    gtk_text_buffer_get_end_iter(buffer, &end);
    gtk_text_buffer_insert(buffer, &end, Utf8(text).c_str(), -1);
    gtk_text_buffer_get_end_iter(buffer, &end);
    gtk_text_buffer_place_cursor(buffer, &end);
    gtk_text_view_scroll_mark_onscreen(view, gtk_text_buffer_get_insert(buffer));
}

std::vector<std::string> TMemo::ShownRows() const
{
    GtkTextView* view = GTK_TEXT_VIEW(FocusWidget(handle_));
    GtkTextBuffer* buffer = gtk_text_view_get_buffer(view);
    std::vector<std::string> rows;
    GtkTextIter rowStart, end;
    gtk_text_buffer_get_start_iter(buffer, &rowStart);
    gtk_text_buffer_get_end_iter(buffer, &end);
    // Laying out a long message takes seconds: the window stays alive meanwhile, as in a wait.
    auto aliveUntil = std::chrono::steady_clock::now() + KeepAliveEvery;
    for (;;) {
        if (rows.size() % 32 == 0 && std::chrono::steady_clock::now() >= aliveUntil) {
            Application.KeepAlive();
            aliveUntil = std::chrono::steady_clock::now() + KeepAliveEvery;
        }
        GtkTextIter next = rowStart;
        gtk_text_view_forward_display_line(view, &next);
        // Past the last row `next` stands at the end of the text; a final line break starts one more,
        // empty row, as the box shows it.
        bool more = !gtk_text_iter_equal(&next, &rowStart) && gtk_text_view_starts_display_line(view, &next);
        GtkTextIter rowEnd = more ? next : end;
        GChars text(gtk_text_buffer_get_text(buffer, &rowStart, &rowEnd, FALSE));
        // The row's own text: without the line break that ends it, Unicode's own among them.
        std::string row = FromGtk(text.Get());
        std::size_t breakLength = 0;
        std::size_t lineBreak = FindLineBreak(row, 0, &breakLength);
        while (lineBreak != std::string::npos && lineBreak + breakLength < row.size()) {
            lineBreak = FindLineBreak(row, lineBreak + breakLength, &breakLength);
        }
        if (lineBreak != std::string::npos && lineBreak + breakLength == row.size()) {
            row.resize(lineBreak);
        }
        rows.push_back(std::move(row));
        if (!more) {
            return rows;
        }
        rowStart = next;
    }
}

TUpDown::TUpDown(TForm& owner, const TUpDownDesign& design)
    : TWinControl(owner, design), min_(design.min), max_(design.max), position_(design.position)
{
    // Two small arrows stacked, beside the box they step; they take no focus, as the design's do.
    GtkWidget* arrows = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    gtk_box_set_homogeneous(GTK_BOX(arrows), TRUE);
    const struct {
        const char* name;
        int step;
    } parts[] = {{"Up", 1}, {"Down", -1}};
    for (const auto& part : parts) {
        GtkWidget* arrow = gtk_button_new();
        // Drawn, not an icon from the theme: the theme's symbolic icons would load an SVG renderer.
        GtkWidget* glyph = gtk_drawing_area_new();
        g_object_set_data(G_OBJECT(glyph), "announcer-step", GINT_TO_POINTER(part.step));
        g_signal_connect(glyph, "draw", G_CALLBACK(DrawArrow), nullptr);
        gtk_container_add(GTK_CONTAINER(arrow), glyph);
        gtk_widget_set_can_focus(arrow, FALSE);
        gtk_style_context_add_class(gtk_widget_get_style_context(arrow), "spin-arrow");
        SetAccessibleName(arrow, part.name);
        g_object_set_data(G_OBJECT(arrow), "announcer-step", GINT_TO_POINTER(part.step));
        g_signal_connect(arrow, "clicked", G_CALLBACK(OnSpinClicked), this);
        gtk_box_pack_start(GTK_BOX(arrows), arrow, TRUE, TRUE, 0);
    }
    Native::Attach(*this, arrows);
}

void TUpDown::SetAssociate(TEdit& associate)
{
    associate_ = &associate;
    associate.SetText(std::to_string(position_));
    g_signal_connect(associate.Handle(), "key-press-event", G_CALLBACK(OnAssociateKey), this);
}

void TUpDown::Step(int delta)
{
    if (!associate_) {
        return;
    }
    // The number the box shows, where it shows one; typed text that is none steps from the last position.
    std::string text = associate_->Text();
    char* end = nullptr;
    long shown = std::strtol(text.c_str(), &end, 10);
    if (!text.empty() && end && *end == '\0') {
        position_ = static_cast<int>(std::max<long>(min_, std::min<long>(max_, shown)));
    }
    position_ = std::max(min_, std::min(max_, position_ + delta));
    associate_->SetText(std::to_string(position_));
    gtk_editable_set_position(GTK_EDITABLE(associate_->Handle()), -1);
}
