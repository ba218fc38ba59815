// The main window: its components, the handlers of its events, and the state only they use.
#pragma once

#include "PinReading.h"
#include "ui/Forms.h"
#include "net/IdTCPClient.h"

#include <cstdint>
#include <string>

class TForm1 : public TForm {
public:
    TForm1();

    // Components, created from the window's design and owned by it.
    TIdTCPClient IdTCPClient1;
    TButton btnConnect;
    TLabel Label1;
    TRadioButton Pulsating;
    TRadioButton Scrolling;
    TLabel Label2;
    TUpDown UpDown1;
    TEdit txtDuration;
    TLabel Label3;
    TBevel Bevel1;
    TBevel Bevel2;
    TLabel Label4;
    TEdit txtHost;
    TLabel Label5;
    TEdit txtPin;
    TCheckBox btnToggle;
    TLabel Label6;
    TLabel Label7;
    TTimer CutOffTimer;
    TImage Image1;
    TMemo txtMsg;

    // Handlers.
    void btnToggleClick();
    void FormActivate();
    void CutOffTimerTimer();
    void FormCreate();
    void btnConnectClick();
    void FormDestroy();

private:
    void JoinMessageLines(std::string& joined);
    void LoadSettings();
    void SaveSettings();

    std::string CommandText;
    std::string DurationText;
    std::string MessageTypeCode;
    std::int32_t CutOffCount = 0;  // timer ticks before the open connection closes; 0: none open
    // The saved PIN until it has reached the PIN box; declared after the box, so that it goes first.
    TPinReading SavedPinReading;
};

extern TForm1* Form1;
