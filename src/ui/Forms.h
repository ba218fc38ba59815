// The form (a top-level window holding components) and the application object that runs it.
#pragma once

#include "base/Abort.h"
#include "ui/Controls.h"
#include "base/ErrorText.h"
#include "net/Waiting.h"

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// A key stroke as the form's dialog keys see it: a key the form acts on, or the character a key typed.
enum class TKey { Other, Tab, Return, Left, Up, Right, Down };
struct TKeyStroke {
    TKey key = TKey::Other;
    unsigned character = 0;  // the character typed, for mnemonics; 0 for none
    bool shift = false;
    bool control = false;
    bool alt = false;
};

// An input event that comes while a handler waits, as the backends sort it.
enum class TWaitInput {
    Escape,        // the Escape key
    CloseRequest,  // the window's close box, Alt+F4
    Key,           // any other key pressed, with the characters it typed
    KeyRelease,
    Click,         // a mouse button pressed (or the wheel turned) anywhere in the window
    ClickRelease,  // a mouse button released, or the toolkit's extra double-click event
    Other,         // painting, the desktop's questions, pointer moves: handled as usual
};

// Which key or button a press came from, to tell the same press twice: a key (the backend's code for
// it, with the modifiers held) or a click on a control (its native handle).
struct TPressId {
    enum Kind { None, Key, Click } kind = None;
    std::uintptr_t source = 0;
    unsigned modifiers = 0;
    bool operator==(const TPressId& other) const
    {
        return kind == other.kind && source == other.source && modifiers == other.modifiers;
    }
};

// A key or click as the rules of waiting see it, with the meaning it has where it lands now.
struct TWaitEvent {
    TWaitInput input = TWaitInput::Other;
    bool pressesButton = false;  // it presses a button (Send): Enter, Alt+S, S or Space on it, a click on it
    bool modifierKey = false;    // Shift, Ctrl, Alt or the like alone: it types nothing
    TPressId id;
};

// What the wait does with it: cancel the wait, close the window, drop it (Refuse: with the system's
// beep, as a full box refuses a key), hold it for after the wait, or handle it now.
enum class TWaitAction { Cancel, Close, Drop, Refuse, Hold, Handle };
// What becomes of held input when it is replayed.
enum class TReplayAction { Drop, Deliver };

// A key or click held during a Send that failed or was cancelled, for the text it typed: the key as
// the dialog keys see it, the text it typed in the controls' encoding, and whether it pressed a button
// where it came (a click on Send among them).
struct TTypedKey {
    TKeyStroke stroke;
    std::string text;
    bool press = false;
    // Text put in whole rather than typed: a paste (what the clipboard held when it was pressed), an
    // on-screen keyboard's or a dictation tool's insertion. Its line breaks are row breaks.
    bool inserted = false;
    // The box's undo (Ctrl+Z on Windows; GTK's boxes have none): takes back the last paste, or what was
    // typed since it.
    bool undo = false;
};
// The text that keys held during a failed Send typed, as the operator meant it: the characters in
// order (the text an input method or a dead key made of them, a paste's text), a line break for Enter
// and for each press of Send (Alt+S, a click) between messages, Backspace taking back the key or paste
// before it, an undo as the box's own; no line breaks at either end.
std::string TypedText(const std::vector<TTypedKey>& keys, const std::string& lineBreak);

struct TFormDesign {
    std::string Caption;
    int ClientWidth;
    int ClientHeight;
    TColor Color;               // background, and the see-through key colour
    TFont Font;                 // the controls' font unless they are given another
    int IconResource;           // the window's icon
};

// A single-border window with system menu and minimise box. Creating it creates the window hidden;
// the application shows it. Its position is the frame's top-left corner in screen pixels; unless
// both Top and Left are set before it is first shown, it opens centred on the screen. A set position
// outside every screen is brought onto the nearest screen's work area when it is first shown.
class TForm {
public:
    explicit TForm(const TFormDesign& design);
    virtual ~TForm();
    TForm(const TForm&) = delete;
    TForm& operator=(const TForm&) = delete;

    TNotifyEvent OnCreate;
    TNotifyEvent OnActivate;  // the first time the window becomes active
    TNotifyEvent OnDestroy;

    const TFont& Font() const { return design_.Font; }
    NativeHandle Handle() const { return handle_; }

    // Whether the platform lets the program read and set the window's place on the screen (not under
    // Wayland, where the compositor places windows); without it Top and Left mean nothing.
    bool HasPosition() const;
    // Whether the program may also run where it has no position (the Linux edition: under Wayland),
    // so that settings saved there have no place in them.
    static bool PositionMayBeUnsaved();
    // The frame's position while not minimised.
    int Top() const { return top_; }
    int Left() const { return left_; }
    void SetTop(int top);
    void SetLeft(int left);

    // See-through: every pixel drawn in the form's colour lets the window behind show and take clicks.
    void SetTransparentColor(bool on);  // setting the current value again does nothing

    // The box that takes what was typed during a handler that failed or was cancelled, after the text
    // it holds; nullptr (the default): that typing is dropped.
    void SetTypeAheadBox(TMemo* box) { typeAheadBox_ = box; }
    TMemo* TypeAheadBox() const { return typeAheadBox_; }

    // Runs a handler as one operation; an exception it throws goes to the error box. Nothing runs
    // while another handler waits.
    void Invoke(const TNotifyEvent& handler);

    // Framework side.
    // Shows the window; the first time, placed as above.
    void Show();
    void Hide();
    void DoCreate() { Invoke(OnCreate); }
    // The window became active: the first time, OnActivate runs and this is true.
    bool DoFirstActivate();
    // Runs OnDestroy, once: also while a handler waits, when the session ends meanwhile.
    void DoDestroy();
    // The dialog keys, before the focused control sees them: Tab and Shift+Tab move through the tab
    // order, Enter presses the default button (but in a control that wants it), the arrows move between
    // controls that do not use them, and a mnemonic presses its button (with Alt anywhere, and without
    // it where the focused control takes no typed characters). True when the form acted on it.
    bool DialogKey(const TKeyStroke& stroke);
    // The button that DialogKey would press for `stroke` with the focus where it is now; nullptr for
    // none.
    TButton* ButtonFor(const TKeyStroke& stroke) const;
    // Whether `handle` is a button's native control (or inside one): a click there presses it.
    bool IsButton(NativeHandle handle) const;
    // Whether `stroke` presses a button: a dialog key for one, or Space on the focused button.
    bool PressesButton(const TKeyStroke& stroke) const;
    // The control that has the keyboard focus; nullptr for none.
    TWinControl* ActiveControl() const;

    // Component registration (by the components themselves).
    void AddGraphic(TGraphicControl* control);
    void RemoveGraphic(const TGraphicControl* control);
    void AddWinControl(TWinControl* control);
    void RemoveWinControl(TWinControl* control);
    std::uintptr_t AddTimer(TTimer* timer, unsigned intervalMs);
    void RemoveTimer(std::uintptr_t id);
    int Scale(int pixelsAt96) const;
    bool HasCheckedRadioButton() const;

    struct Native;

private:
    friend struct Native;
    // The control whose native control (or one inside it) is `handle`; nullptr for none.
    TWinControl* ControlOf(NativeHandle handle) const;
    // The control after (or before) `from` in the tab order, among those that can take the focus. Tab
    // visits tab stops only; the arrow keys also visit the radio button that is not selected.
    TWinControl* NextInTabOrder(TWinControl* from, bool forward, bool byArrow) const;
    // An enabled button that `matches`; nullptr for none.
    TButton* FindButton(const std::function<bool(const TButton&)>& matches) const;

    // The first placement (Placement.cpp), over each backend's view of the screens: the frame's place
    // and size now, the screen a new window is centred on, whether a frame lies on any screen, the work
    // area of the screen nearest it, and a move of the frame.
    void Place();
    TBounds FrameBounds() const;
    TBounds CentringArea() const;
    bool OnAnyScreen(const TBounds& frame) const;
    TBounds NearestWorkArea(const TBounds& frame) const;
    void MoveFrame(int left, int top);
    // The backend's part of Show: the window on the screen, activated.
    void Present();

    TFormDesign design_;
    std::vector<TGraphicControl*> graphics_;  // painted in this order
    std::vector<TWinControl*> controls_;
    NativeHandle handle_ = nullptr;
    std::unique_ptr<Native> native_;
    bool transparent_ = false;
    bool destroyHandled_ = false;
    bool shown_ = false;
    bool activatedOnce_ = false;
    int left_ = 0;  // the position while not minimised, kept up to date by the backend
    int top_ = 0;
    bool topSet_ = false;
    bool leftSet_ = false;
    TMemo* typeAheadBox_ = nullptr;
};

class TApplication : public net::Waiter {
public:
    TApplication();
    ~TApplication();
    TApplication(const TApplication&) = delete;
    TApplication& operator=(const TApplication&) = delete;

    std::string Title;
    // How long a handler may wait before the pointer shows it busy and input is dropped: long enough
    // that a quick Send shows no flicker and loses nothing typed straight after it.
    std::chrono::milliseconds BusyDelay{500};
    // The session is ending (a signal, a logout): whoever ends it will not wait long, so what waits for
    // other programs must give up soon.
    std::function<void()> OnSessionEnding;

    void Initialize();
    // Creates the main form from its design and runs its creation handler. An error while its
    // components are created propagates: the program cannot run.
    template <typename Form>
    void CreateForm(Form*& form)
    {
        auto created = std::make_unique<Form>();
        form = created.get();
        forgetForm_ = [&form] { form = nullptr; };
        mainForm_ = std::move(created);
        net::SetWaiter(this);
        mainForm_->DoCreate();
    }
    // Shows the main form and handles events until Terminate; then destroys it.
    void Run();
    // Ends Run's loop; during a handler's wait, cancels the wait and ends the loop after the handler.
    void Terminate();
    // The session ends, and the program may be ended as soon as this returns: the main form is
    // destroyed now, as at a close (its settings saved, its connections closed). During a handler's
    // wait, which cannot unwind in time, its destruction handler runs now and the rest follows.
    void EndSession();
    // Handles the events waiting now (for tests and long operations).
    void ProcessMessages();
    // The error box: a message box with the title as caption, an error icon and OK.
    void ShowException(const std::exception& error);
    void ShowErrorText(const std::string& message);
    void DestroyMainForm();

    // While the main form exists, the socket waits of its handlers come here. The window keeps
    // painting and answering the desktop; its timers do not tick and no other handler starts. Keys
    // typed meanwhile are held, however long the wait, and take effect after the handler, each where
    // it lands then (WhileWaiting, Replaying); half a second after the press the busy pointer shows.
    // Escape cancels the wait, and so does a close request: the handler then ends with EAbort, which
    // the error box ignores.
    net::WaitResult Wait(const net::Waitable* what, std::size_t count, net::Deadline deadline) override;
    bool Waiting() const { return waiting_; }
    bool Busy() const { return busy_; }
    void CancelWait() noexcept;
    // How many keys a wait holds at most; past it a key is refused with the system's beep.
    static constexpr int MaxHeldKeys = 4096;
    // The rule for input during a wait. Escape cancels, a close request closes. Keys are held (up to
    // MaxHeldKeys), but the same press twice (the key or click that pressed Send, again, with nothing
    // typed since) is dropped: one press, one Send. A click on Send after typing is held as a press of
    // its own; other clicks are held until the busy pointer shows and dropped after. The rest is
    // handled at once.
    TWaitAction WhileWaiting(const TWaitEvent& event);
    // The rule for held input when it is replayed after a handler that succeeded, with the meaning it
    // has where it lands now: a press of Send with nothing typed since the press before is dropped
    // (never a blank Send), one after typing is a new Send; the rest is delivered.
    TReplayAction Replaying(const TWaitEvent& event);
    // A moment in a long stretch of a handler's own work (reading a long message's rows): the window
    // handles what came meanwhile as in a wait, the busy pointer shows from half a second after the
    // press, and EAbort ends the handler when the operator cancelled.
    void KeepAlive();

    // One handler's run: the start its time limits count from, and the end of its waits' effects
    // (the busy pointer goes; held input is replayed, or dropped when the handler failed, was
    // cancelled or the program is closing).
    class Operation {
    public:
        explicit Operation(TApplication& application);
        ~Operation();
        Operation(const Operation&) = delete;
        Operation& operator=(const Operation&) = delete;

    private:
        TApplication& application_;
        bool outermost_;
        // The press that limits and the busy pointer count from: marked by the outermost operation
        // only, so that a wait inside a handler does not start the count again.
        std::optional<net::OperationScope> scope_;
        int exceptions_;
    };

    struct Native;

private:
    friend struct Native;
    friend struct TForm::Native;
    // Each backend's part of waiting. One turn of a wait: true when one of `what` is signalled; false
    // when `until` has passed or events came, which it has handled by the rules above.
    bool WaitOnce(const net::Waitable* what, std::size_t count, net::Deadline until);
    void ShowBusy(bool on);
    // At the end of an operation, what becomes of the input held during it: replayed after a handler
    // that succeeded; after one that failed or was cancelled, what it typed is added to the form's
    // type-ahead box (TForm::SetTypeAheadBox) and nothing is sent; dropped when the program closes.
    void ReleaseHeldInput(bool failed, bool closing);
    // Each backend's part of it: the replay at the loop's next turn, and the held input taken out
    // (its keys for their text; the clicks among it are dropped).
    bool ScheduleReplay();  // false: nothing is held
    // A backend's replay of held input runs while it holds one of these: one replay at a time, and
    // none inside a handler (a Send that a replayed press starts holds what comes meanwhile behind
    // what is still to replay, and the replay goes on after it).
    class ReplayTurn {
    public:
        explicit ReplayTurn(TApplication& application);
        ~ReplayTurn();
        ReplayTurn(const ReplayTurn&) = delete;
        ReplayTurn& operator=(const ReplayTurn&) = delete;
        bool Taken() const { return taken_; }

    private:
        TApplication& application_;
        bool taken_;
    };
    std::vector<TTypedKey> TakeHeldKeys();
    bool HoldsInput() const;
    // The key or click that the event being handled now comes from (the press a handler runs for).
    TPressId CurrentPress() const;
    // The system's beep, for a key refused.
    void Beep();
    void QuitLoop();

    std::unique_ptr<TForm> mainForm_;
    std::function<void()> forgetForm_;  // clears the caller's pointer when the form is destroyed
    std::unique_ptr<Native> native_;
    bool inOperation_ = false;
    bool replaying_ = false;
    bool waiting_ = false;
    bool busy_ = false;
    bool cancelled_ = false;
    bool quitAfterOperation_ = false;
    // Keys and presses during an operation (WhileWaiting): the press before and whether anything was
    // typed since it, whether the last click was dropped (its release goes with it) and how many keys
    // are held.
    TPressId pressBefore_;
    bool typedSincePress_ = true;
    bool clickDropped_ = false;
    int heldKeys_ = 0;
    // The same for the replay after it (Replaying).
    bool replayTypedSincePress_ = true;
    bool replayClickDropped_ = false;
    bool startedByPress_ = false;
};

extern TApplication Application;


// Calls `body`, handing any exception it throws to the application's error box: nothing may cross a
// window procedure, a toolkit callback or a handler.
template <typename Body>
void Guarded(Body&& body) noexcept
{
    try {
        body();
    } catch (const EAbort&) {
        // Cancelled by the operator: nothing to report.
    } catch (const std::exception& error) {
        Application.ShowException(error);
    } catch (...) {
        Application.ShowErrorText(UnknownErrorText);
    }
}


// The program's own entry, called by the platform's entry point. An exception escaping it is shown
// as "Application Error" and ends the program with exit code 1.
int ProgramMain();
