/*
 * Sends byte streams to the receipt printer on a serial port and turns the outcomes into the
 * cashier's texts. sendToPrinter opens the port, sets 9600 baud with 8 data bits, writes the whole
 * stream, then asks for one status byte and maps its bits to a result code. printerMessage and
 * printFailureQuestion turn a code into the question the sales window asks, and cutPaperCommand
 * and receiptCut supply the bytes that end a receipt.
 */
#include "printing/PrinterPort.h"

#include "platform/serial/SerialPort.h"

const String kCuttingPaperNotice = u"Cutting Paper";
const String kCutPaperFailed = u"切紙失敗";

String printerPortName(int64_t port)
{
    return u"COM" + IntToStr(port);
}

int sendToPrinter(const std::string& stream, const String& portName, const std::string& programFolder)
{
    TSerialPort port(programFolder);
    if (!port.Open(u"\\\\.\\" + portName))
        return PrinterPortNotOpened;

    TLineSettings line;
    // The current settings are read first, so every member not set below keeps the port's own
    // value.
    if (!port.GetCommState(line))
        return PrinterPortStateUnread;
    line.BaudRate = 9600;
    line.ByteSize = 8;
    line.Parity = 0;
    line.StopBits = 0;
    if (!port.SetCommState(line))
        return PrinterPortNotSet;

    TCommTimeouts timeouts;
    timeouts.ReadIntervalTimeout = 50;
    timeouts.ReadTotalTimeoutMultiplier = 10;
    timeouts.ReadTotalTimeoutConstant = 100;
    timeouts.WriteTotalTimeoutMultiplier = 10;
    timeouts.WriteTotalTimeoutConstant = 100;
    // These bounds let the one-byte status read below return with nothing from a printer that
    // never answers, which is then taken as ready.
    port.SetCommTimeouts(timeouts);

    size_t written = 0;
    // A short write counts as a failure, just as a refused one does.
    if (!port.Write(stream.data(), stream.size(), written) || written != stream.size())
        return PrinterWriteFailed;

    // Whatever the printer sent before (an answer that came too late last time, noise at power-on)
    // must not pass for the answer to this request.
    port.PurgeInput();
    static const char statusRequest[] = {0x10, 0x04, 0x01};
    size_t requestWritten = 0;
    port.Write(statusRequest, sizeof statusRequest, requestWritten);

    unsigned char status = 0;
    size_t read = 0;
    port.Read(&status, 1, read);
    port.Close();

    // A printer that does not report its status is taken to be ready.
    if (read != 1)
        return PrinterOk;
    // The bits are tested in this order, so a byte with several set gives the first match: 0x28 is
    // reported as offline, not cover open.
    if (status & 0x20)
        return PrinterOffline;
    if (status & 0x08)
        return PrinterCoverOpen;
    if (status & 0x40)
        return PrinterError;
    return PrinterOk;
}

String printerMessage(int code)
{
    switch (code) {
    case PrinterOk: return String();
    case PrinterPortNotOpened: return u"COM port 無法開啟";
    case PrinterPortStateUnread: return u"COM port 讀取狀態失敗";
    case PrinterPortNotSet: return u"COM port 設定失敗";
    case PrinterWriteFailed: return u"COM port 資料傳送失敗";
    case PrinterOffline: return u"印表機離線";
    case PrinterCoverOpen: return u"印表機蓋子打開";
    case PrinterError: return u"印表機錯誤";
    default: return u"不明原因錯誤 vsta=" + IntToStr(code);
    }
}

String printFailureQuestion(int code)
{
    return printFailureQuestion(printerMessage(code));
}

String printFailureQuestion(const String& reason)
{
    return reason + u"\n\n請問有列印成功嗎? 若沒有成功請按N";
}

std::string cutPaperCommand()
{
    return std::string(7, '\x0A') + receiptCut();
}

std::string receiptCut()
{
    return "\x1D\x56\x41\x03";
}
