#pragma once
// What an application implements to watch a request of TvHttp and to stop it: each notification
// does nothing by default; writing true through an abort flag stops the request at its next check,
// and SynchronousRequest then returns no response (the error log says why).

class TvHttpProgress {
public:
    virtual ~TvHttpProgress() = default;
    virtual void AbortCheck(bool* /*abort*/) { }
    virtual void PercentDone(int /*percent*/, bool* /*abort*/) { }
    virtual void Redirect(const char* /*currentUrl*/, const char* /*newUrl*/, bool* /*abort*/) { }
    virtual void ReadingChunkedResponse() { }
    virtual void BeginReceiveResponse() { }
    virtual void EndReceiveResponse(bool /*success*/) { }
    virtual void BeginSendRequest() { }
    virtual void EndSendRequest(bool /*success*/) { }
};
