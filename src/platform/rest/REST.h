#pragma once
// The REST client of the platform over libcurl. A call's exchange runs on non-blocking sockets
// within the UI thread's event loop; its completion or error handler runs from that event loop.

#include <functional>
#include <memory>
#include <string>

#include "platform/json/JSON.h"
#include "platform/ui/Forms.h"

class THTTPBasicAuthenticator : public TComponent {
public:
    String Username;
    String Password;
};

// The failure handed to an error handler.
class ERESTException : public Exception {
public:
    using Exception::Exception;
};

class TRESTClient : public TComponent {
public:
    TRESTClient();
    ~TRESTClient() override;
    // Stored trimmed, with "http://" put in front when the text has no scheme and one final "/"
    // removed.
    void SetBaseURL(const String& url);
    String BaseURL() const;
    int ConnectTimeout = 3000;  // ms to stand the connection, its secure channel included
    int ReadTimeout = 30000;    // ms from then for the whole reply (each hop of a redirect)
    String UserAgent;
    THTTPBasicAuthenticator* Authenticator = nullptr;

    struct Shared;  // the calls' kept connections, cookies, TLS sessions and trusted certificates
    std::shared_ptr<Shared> shared() const { return shared_; }

private:
    String baseURL_;
    std::shared_ptr<Shared> shared_;
};

class TRESTResponse : public TComponent {
public:
    int StatusCode() const { return statusCode_; }
    String StatusText() const { return statusText_; }
    String Content() const { return content_; }
    String ContentType() const { return contentType_; }

    struct Reply {
        int statusCode = 0;
        String statusText;
        String content;
        String contentType;
    };
    Reply reply() const { return {statusCode_, statusText_, content_, contentType_}; }
    void setReply(Reply r);

private:
    int statusCode_ = 0;
    String statusText_, content_, contentType_;
};

enum class TRESTObjectOwnership { ooCopy, ooREST, ooApp };

class TRESTRequest : public TComponent {
public:
    TRESTClient* Client = nullptr;
    TRESTResponse* Response = nullptr;

    // A leading "/" is dropped; a query string stays as it is.
    void SetResource(const String& resource);
    String Resource() const { return resource_; }

    struct TParams {
        void Clear() { }
    } Params;
    void ClearBody();
    // The object's JSON text is taken at once; the object stays the caller's.
    void AddBody(const TJSONObject* body, TRESTObjectOwnership ownership = TRESTObjectOwnership::ooApp);
    String Body() const { return body_; }
    bool HasBody() const { return hasBody_; }

    using TCompletion = std::function<void()>;
    using TCompletionWithError = std::function<void(const Exception& failure)>;
    // Starts the call and returns at once; on the UI thread only. The handlers run later from the
    // UI thread's event loop, never within this call, and are destroyed there; synchronized must
    // be true (throws otherwise). An exception escaping the completion goes to the error handler,
    // or without one to the exception box.
    void ExecuteAsync(TCompletion completion = nullptr, bool synchronized = true, bool freeThread = true,
                      TCompletionWithError errorHandler = nullptr);

private:
    String resource_;
    String body_;
    bool hasBody_ = false;
};

namespace plat {
// Number of calls whose handlers have not finished yet.
int runningCalls();
}  // namespace plat

namespace plat::testing {
// Runs on the UI thread as a call's request is about to go out, once libcurl has chosen the
// connection for it (a kept one that libcurl found open, or one just made) and before the client
// looks whether the server has closed it meanwhile; given the connection's local port. A test ends
// the connection there, or lets more of its secure channel's set-up arrive, between libcurl's look
// and the client's own. Never set by the program; an empty hook clears it.
void setBeforeConnectionCheck(std::function<void(int localPort)> hook);
}  // namespace plat::testing
