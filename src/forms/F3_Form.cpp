#include "reports/F3_Form.h"

void TF3_Form::createComponents()
{
    Name = u"F3_Form";
    SetClientSize(800, 500);

    StringGrid1 = new TStringGrid(this);
    StringGrid1->Name = u"StringGrid1";
    StringGrid1->SetAlign(TAlignLayout::Client);
    StringGrid1->AddColumn(u"StringColumn1", u"時間", 90, true);
    StringGrid1->AddColumn(u"StringColumn2", u"發票號碼", 110, true);
    StringGrid1->AddColumn(u"StringColumn3", u"統編", 90, true);
    StringGrid1->AddColumn(u"StringColumn4", u"載具/捐贈碼", 110, true);
    StringGrid1->AddColumn(u"StringColumn5", u"金額", 80, true, TTextAlign::Trailing);
    StringGrid1->AddColumn(u"StringColumn6", u"售票員", 80, true);
    StringGrid1->AddColumn(u"StringColumn7", u"列印", 60, true);
    StringGrid1->AddColumn(u"StringColumn8", u"備註", 120, true);
}
