// The main window's design and its Send, timer and lifetime handlers.
#include "Announcer.h"

#include "announce/AnnounceCommand.h"
#include "announce/Delivery.h"
#include "app/resource.h"

TForm1* Form1 = nullptr;

namespace {

TFont Plain(int height = -11)
{
    TFont font;
    font.Height = height;
    return font;
}

TFont Bold(int height = -11, TColor color = clWindowText)
{
    TFont font = Plain(height);
    font.Bold = true;
    font.Color = color;
    return font;
}

TFormDesign Design()
{
    return TFormDesign{"Halvane Announcer", 246, 247, clMedGray, Plain(), IDI_WINDOW};
}

}  // namespace

// Positions in pixels at 96 dots per inch; the numbers after them are tab orders.
TForm1::TForm1()
    : TForm(Design()),
      IdTCPClient1(),
      btnConnect(*this, {82, 188, 75, 25}, 6, Plain(), "&Send", true),
      Label1(*this, {8, 116, 55, 13}, "Message:", Bold()),
      Pulsating(*this, {16, 72, 73, 17}, 2, Plain(), "Pulsating", true),
      Scrolling(*this, {16, 88, 65, 17}, 3, Plain(), "Scrolling", false),
      Label2(*this, {16, 56, 102, 13}, "Type of Message:", Bold(-11, clBlack)),
      UpDown1(*this, {209, 72, 18, 28}, 7, 1, 200, 10),
      txtDuration(*this, {168, 72, 41, 28}, 4, Plain(-16), "10", 3),
      Label3(*this, {168, 56, 53, 13}, "Duration:", Bold()),
      Bevel1(*this, {8, 112, 233, 17}),
      Bevel2(*this, {8, 48, 233, 9}),
      Label4(*this, {44, 4, 31, 13}, "Host:", Bold()),
      txtHost(*this, {44, 20, 97, 21}, 0, Plain(), ""),
      Label5(*this, {152, 4, 70, 13}, "Pin Number:", Bold()),
      txtPin(*this, {152, 20, 57, 21}, 1, Bold(-24), "", 4, '*'),
      btnToggle(*this, {232, 232, 17, 17}, 8, Plain(), ""),
      Label6(*this, {36, 232, 157, 13}, "Halvane Announcer by quorvel", Plain(-8)),
      Label7(*this, {3, 216, 240, 13}, "Thanks to the crews of our first venues", Plain(-5)),
      CutOffTimer(*this, 100, false),  // runs only while a connection is open: no wake-ups when idle
      Image1(*this, {4, 4, 32, 32}, IDI_WINDOW),
      txtMsg(*this, {12, 132, 221, 53}, 5, Plain())
{
    UpDown1.SetAssociate(txtDuration);
    Label4.SetFocusControl(txtHost);
    Label5.SetFocusControl(txtPin);
    Label3.SetFocusControl(txtDuration);
    Label1.SetFocusControl(txtMsg);
    btnToggle.SetHint("See-through");
    OnCreate = [this] { FormCreate(); };
    OnActivate = [this] { FormActivate(); };
    OnDestroy = [this] { FormDestroy(); };
    btnConnect.OnClick = [this] { btnConnectClick(); };
    btnToggle.OnClick = [this] { btnToggleClick(); };
    CutOffTimer.OnTimer = [this] { CutOffTimerTimer(); };
}

void TForm1::FormCreate()
{
    CutOffCount = 0;
    LoadSettings();
}

void TForm1::FormActivate()
{
    txtHost.SetFocus();
}

void TForm1::btnConnectClick()
{
    DurationText = txtDuration.Text();
    if (Pulsating.Checked()) {
        MessageTypeCode = PulsatingCode;
    } else if (Scrolling.Checked()) {
        MessageTypeCode = ScrollingCode;
    }
    std::string joined;
    JoinMessageLines(joined);
    CommandText = ComposeCommand(MessageTypeCode, DurationText, joined);

    DeliverCommand(IdTCPClient1, CutOffCount, txtHost.Text(), txtPin.Text(), CommandText);
    CutOffTimer.SetEnabled(true);

    txtMsg.Clear();
    txtMsg.SetFocus();
}

void TForm1::JoinMessageLines(std::string& joined)
{
    JoinMessageRows(txtMsg.ShownRows(), joined);
}

void TForm1::CutOffTimerTimer()
{
    CountDownCutOff(IdTCPClient1, CutOffCount);
    CutOffTimer.SetEnabled(CutOffCount > 0);
}

void TForm1::FormDestroy()
{
    SaveSettings();
}
