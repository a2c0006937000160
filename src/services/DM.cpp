#include "services/DM.h"

#include "platform/text/IOUtils.h"
#include "platform/ui/Dialogs.h"

TRESTDataModule* RESTDataModule = nullptr;

String backendBaseAddress(const String& server)
{
    // Only the first seven characters decide, and the port is appended whatever follows them.
    String base = Copy(server, 1, 7) == u"192.168" ? u"http://" + server + u":65080" : u"https://" + server;
    return base + u"/kovent/rest/";
}

TRESTDataModule::TRESTDataModule()
{
    RESTDataModule = this;
    createComponents();
    const String folder = ProgramFolder();
    iniPath1 = TPath::Combine(folder, u"yunkan.ini");
    iniPath2 = TPath::Combine(folder, u"tea.ini");
    try {
        DataModuleCreate(this);
    } catch (const std::exception& e) {
        // A failed creation handler is shown by the framework; without a configuration the
        // program cannot serve anyone, so it ends like after the other start-up faults.
        Application->ShowException(e);
        Application->Terminate();
    }
}

TRESTDataModule::~TRESTDataModule()
{
    // The request goes first, then the response, the authenticator and the client it used.
    DestroyComponents();
    if (RESTDataModule == this)
        RESTDataModule = nullptr;
}

void TRESTDataModule::DataModuleCreate(TObject*)
{
    if (FileExists(iniPath1))
        Tag = 1;
    else if (FileExists(iniPath2))
        Tag = 2;
    if (Tag == 1 || Tag == 2) {
        loadConfig();
        return;
    }
    Tag = 0;
    throw Exception(u"找不到 ini 設定檔，無法執行!!");
}

void TRESTDataModule::loadConfig()
{
    iniFile = std::make_unique<TIniFile>(Tag == 1 ? iniPath1 : iniPath2);
    String serverDefault, snDefault, titleDefault;
    if (Tag == 1) {
        serverDefault = kDefaultServerSite1;
        snDefault = u"40318856";
        dbName = u"movrel";
        titleDefault = u"雲澗自然教育園區";
    } else {
        serverDefault = kDefaultServerSite2;
        snDefault = u"73065514";
        dbName = u"vuq";
        titleDefault = u"松崗自然教育園區";
    }
    config = std::make_unique<TJSONObject>();

    const String placeId = iniFile->ReadString(u"SQLCA", u"PLACEID", u"QQ");
    const int64_t port = iniFile->ReadInteger(u"SQLCA", u"Port", 0);
    const String server = iniFile->ReadString(u"SQLCA", u"SERVER", serverDefault);
    const String logo = iniFile->ReadString(u"SQLCA", u"LOGO", u"");
    dbName = iniFile->ReadString(u"SQLCA", u"DB", dbName);
    const String sn = iniFile->ReadString(u"SQLCA", u"SN", snDefault);
    const String title = iniFile->ReadString(u"SQLCA", u"Title", titleDefault);
    bool debug = false;
    try {
        debug = StrToBool(iniFile->ReadString(u"SQLCA", u"Debug", u"0"));
    } catch (const EConvertError& e) {
        // An unreadable Debug value is reported and taken as off, so that the configuration is
        // still complete and the other checks still run.
        Application->ShowException(e);
    }

    const String baseAddress = backendBaseAddress(server);

    if (placeId.empty() || placeId[0] != u'7') {
        ShowMessage(u"站台編號未正確設定(請在ini檔補上PLACEID=\"7x\")");
        Application->Terminate();
    }
    if (port == 0) {
        ShowMessage(u"印表機埠號未正確設定");
        Application->Terminate();
    }

    RESTClient1->SetBaseURL(baseAddress);

    config->AddPair(u"debug", std::make_unique<TJSONBool>(debug));
    config->AddPair(u"mySite", placeId);
    config->AddPair(u"myLogo", logo);
    config->AddPair(u"myPort", std::make_unique<TJSONNumber>(port));
    config->AddPair(u"myURL", baseAddress);
    config->AddPair(u"mySN", sn);
    config->AddPair(u"myDB", dbName);
    config->AddPair(u"myTitle", title);
    config->AddPair(u"myVersion", kVersion);
    config->AddPair(u"myCaption", kCaption);

    HTTPBasicAuthenticator1->Username = u"DB";
    HTTPBasicAuthenticator1->Password = dbName;
}
