#pragma once
// The receipt printer on its serial port: one transfer per receipt or paper cut, followed by the
// printer's status.

#include <cstdint>
#include <string>

#include "platform/text/SysUtils.h"

// Result codes of sendToPrinter.
enum PrinterResult : int {
    PrinterOk = 0,
    PrinterPortNotOpened = 1,
    PrinterPortStateUnread = 2,
    PrinterPortNotSet = 3,
    PrinterWriteFailed = 4,
    PrinterOffline = 5,
    PrinterCoverOpen = 6,
    PrinterError = 7,
};

// "COM" and the port number in decimal (COM3, COM12, COM-1).
String printerPortName(int64_t port);

// Sends the whole stream to the port, asks for the printer status (DLE EOT 1) and returns 0 or
// a failure code 1 to 7. Shows nothing, raises nothing; the port is closed before it returns.
// The port's device is looked up from `programFolder` (empty: the executable's folder).
int sendToPrinter(const std::string& stream, const String& portName, const std::string& programFolder = {});

// The cashier's text for a result code: "COM port 無法開啟" ... "印表機錯誤", and
// "不明原因錯誤 vsta=" with the code for a code without a text of its own; empty for 0.
String printerMessage(int code);

// The question after a failed print: the code's text, a blank line, and whether it printed anyway.
String printFailureQuestion(int code);
// The same question after a receipt that could not even be composed or written, with the reason.
String printFailureQuestion(const String& reason);

// Seven line feeds, then feed to the cutter and cut (GS V 65 3).
std::string cutPaperCommand();

// The cut that ends every receipt: GS V 65 3 without the line feeds.
std::string receiptCut();

// Texts of the paper-cut command.
extern const String kCuttingPaperNotice;  // debug mode: nothing is sent
extern const String kCutPaperFailed;      // any failure code
