// The main window's design and its Send, timer and lifetime handlers.
#include "Announcer.h"

#include "announce/AnnounceCommand.h"
#include "announce/Delivery.h"
#include "base/Text.h"
#include "Resources.h"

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

TForm1::TForm1()
    : TForm(Design()),
      IdTCPClient1(),
      btnConnect(*this, TButtonDesign({82, 188, 75, 25}).TabOrder(6).Id(IDC_SEND).Caption("&Send").Default()),
      Label1(*this, TLabelDesign({8, 116, 55, 13}).Caption("Message:").Font(Bold())),
      Pulsating(*this, TRadioButtonDesign({16, 72, 73, 17}).TabOrder(2).Id(IDC_PULSATING).Caption("Pulsating").Checked()),
      Scrolling(*this, TRadioButtonDesign({16, 88, 65, 17}).TabOrder(3).Id(IDC_SCROLLING).Caption("Scrolling")),
      Label2(*this, TLabelDesign({16, 56, 102, 13}).Caption("Type of Message:").Font(Bold(-11, clBlack))),
      UpDown1(*this, TUpDownDesign({209, 72, 18, 28}).TabOrder(7).Id(IDC_UPDOWN).Range(1, 200).Position(10)),
      txtDuration(*this,
                  TEditDesign({168, 72, 41, 28}).TabOrder(4).Id(IDC_DURATION).Font(Plain(-16)).Text("10").MaxLength(3)),
      Label3(*this, TLabelDesign({168, 56, 53, 13}).Caption("Duration:").Font(Bold())),
      Bevel1(*this, {8, 112, 233, 17}),
      Bevel2(*this, {8, 48, 233, 9}),
      Label4(*this, TLabelDesign({44, 4, 31, 13}).Caption("Host:").Font(Bold())),
      txtHost(*this, TEditDesign({44, 20, 97, 21}).TabOrder(0).Id(IDC_HOST)),
      Label5(*this, TLabelDesign({152, 4, 70, 13}).Caption("Pin Number:").Font(Bold())),
      txtPin(*this, TEditDesign({152, 20, 57, 21}).TabOrder(1).Id(IDC_PIN_NUMBER).Font(Bold(-24)).MaxLength(4).PasswordChar('*')),
      btnToggle(*this, TCheckBoxDesign({232, 232, 17, 17}).TabOrder(8).Id(IDC_SEE_THROUGH)),
      Label6(*this, TLabelDesign({36, 232, 157, 13}).Caption("Halvane Announcer by quorvel").Font(Plain(-8))),
      Label7(*this, TLabelDesign({3, 216, 240, 13}).Caption("Thanks to the crews of our first venues").Font(Plain(-5))),
      // Runs only while a connection is open: no wake-ups when idle.
      CutOffTimer(*this, TTimerDesign().Interval(100).Stopped()),
      Image1(*this, {4, 4, 32, 32}, IDI_WINDOW),
      txtMsg(*this, TMemoDesign({12, 132, 221, 53}).TabOrder(5).Id(IDC_MESSAGE))
{
    UpDown1.SetAssociate(txtDuration);
    Label4.SetFocusControl(txtHost);
    Label5.SetFocusControl(txtPin);
    Label3.SetFocusControl(txtDuration);
    Label1.SetFocusControl(txtMsg);
    btnToggle.SetHint("See-through");
    // What the operator typed during a Send that failed stays in the message box, after the message.
    SetTypeAheadBox(&txtMsg);
    // Saving the PIN at the session's end must not outlast it, however slow the keyring.
    Application.OnSessionEnding = [] { LimitSecretStoreWaits(std::chrono::steady_clock::now() + SessionEndGrace); };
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
    // Each box's text as the service takes it; what it cannot take is refused, naming the box.
    DurationText = txtDuration.Text();
    RefuseControlCharacters(DurationText, "Duration");
    DurationText = ServiceText(DurationText, "Duration");
    if (Pulsating.Checked()) {
        MessageTypeCode = PulsatingCode;
    } else if (Scrolling.Checked()) {
        MessageTypeCode = ScrollingCode;
    }
    std::string joined;
    JoinMessageLines(joined);
    CommandText = ComposeCommand(MessageTypeCode, DurationText, joined);

    // A saved PIN that has not reached its box is never replaced by an empty PIN line.
    TPinLine pin = SavedPinReading.Missing(txtPin) ? TPinLine::Unread(UnreadPinAdvice) : TPinLine(txtPin.Text());
    DeliverCommand(IdTCPClient1, CutOffCount, txtHost.Text(), pin, CommandText);
    CutOffTimer.SetEnabled(true);

    txtMsg.Clear();
    txtMsg.SetFocus();
}

void TForm1::JoinMessageLines(std::string& joined)
{
    // What the service cannot take is refused from the box's text, before its rows are laid out:
    // laying out a long message takes seconds, and a refusal needs none of it.
    RefuseUnsendableCharacters(txtMsg.Text(), "Message");
    Application.KeepAlive();
    // The rows converted at once, a line feed between them (rows hold none), and split again.
    // Each step over a long message takes some hundred milliseconds: the window answers between them.
    std::string text;
    for (const std::string& row : txtMsg.ShownRows()) {
        text += row;
        text += '\n';
    }
    Application.KeepAlive();
    std::string bytes = ServiceText(text, "Message");
    Application.KeepAlive();
    std::vector<std::string> rows;
    for (std::size_t start = 0, end; (end = bytes.find('\n', start)) != std::string::npos; start = end + 1) {
        rows.push_back(bytes.substr(start, end - start));
    }
    Application.KeepAlive();
    JoinMessageRows(rows, joined);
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
