#pragma once
// The data module: site configuration, the backend client and the documents the windows share.

#include <memory>

#include "platform/ini/IniFiles.h"
#include "platform/json/JSON.h"
#include "platform/rest/REST.h"
#include "platform/ui/Forms.h"

inline const String kVersion = u"v12.62.19";
inline const String kCaption = u"嵐峰園務署售票系統 v12.62.19";

class TRESTDataModule : public TDataModule {
public:
    TRESTDataModule();
    ~TRESTDataModule() override;

    TRESTClient* RESTClient1;
    TRESTRequest* RESTRequest1;
    TRESTResponse* RESTResponse1;
    THTTPBasicAuthenticator* HTTPBasicAuthenticator1;

    std::unique_ptr<TJSONObject> config;
    std::unique_ptr<TJSONValue> loginInfo;
    // The current invoice. Whoever still works on one (a save, a print, the invoice dialog)
    // holds its own share, so putting another in its place never pulls it from under them.
    std::shared_ptr<TJSONObject> invoiceData;
    std::unique_ptr<TJSONValue> menuData;
    std::unique_ptr<TJSONValue> f3Data;
    std::unique_ptr<TJSONValue> f5Data;
    std::unique_ptr<TJSONValue> f6Data;

    void DataModuleCreate(TObject* Sender);

private:
    void createComponents();  // the data module's layout
    void loadConfig();

    std::unique_ptr<TIniFile> iniFile;
    String iniPath1;
    String iniPath2;
    String dbName;
};

extern TRESTDataModule* RESTDataModule;

// The default backend host of each site on its private network.
inline const String kDefaultServerSite1 = u"192.168.10.20";
inline const String kDefaultServerSite2 = u"192.168.20.20";

// The base address rule: plain HTTP on port 65080 inside the sites' private networks.
String backendBaseAddress(const String& server);
