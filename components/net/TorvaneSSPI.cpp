/*
 * Runs an NTLM login as a two-step exchange: authenticate takes the credentials, has
 * PrepareOutboundPackage make a first token, trades it with the peer for the server's challenge
 * and turns that challenge into the final token. m_contextStep ties the calls together: 0 before a
 * token, 1 once the first is made, 2 after a challenge was answered, well or badly.
 * AcquireAlternateCredentials must come first, and it is also what sets a used object back to step
 * 0. The exchange object is held by plain pointer and must outlive authenticate.
 */
#include "components/net/TorvaneSSPI.h"

#include "components/foundation/LogBase.h"
#include "components/foundation/StringBuffer.h"
#include "components/net/PackageExchange.h"
#include "platform/net/Ntlm.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <strings.h>

namespace {
// Works on a buffer of its own, so " Default " and "DEFAULT" both match and the caller's text
// stays as it was.
bool IsDefaultWord(const char* text)
{
    torvane::StringBuffer s(text);
    s.Trim();
    s.ToLower();
    return s.Equals("default");
}
} // namespace

TorvaneSSPI::TorvaneSSPI()
{
    m_packages.push_back({ "NTLM", 2888 });
}

TorvaneSSPI::~TorvaneSSPI()
{
    // The copies of the secret are wiped before the memory goes back.
    std::fill(m_password.begin(), m_password.end(), '\0');
}

// The result is the packageIndex the other methods take. A -1 for a null or unknown name fails
// their range check, so it ends in a logged error there.
int TorvaneSSPI::FindPackageIndex(const char* name) const
{
    if (!name)
        return -1;
    for (std::size_t i = 0; i < m_packages.size(); ++i)
        if (strcasecmp(m_packages[i].name.c_str(), name) == 0)
            return int(i);
    return -1;
}

bool TorvaneSSPI::AcquireAlternateCredentials(int packageIndex, const char* domain, const char* user,
    const char* password, LogBase& log)
{
    if (!user || !password) {
        log.LogError("Failed to acquire alternate credentials: no username and/or password");
        return false;
    }
    if (packageIndex < 0 || packageIndex >= int(m_packages.size())) {
        log.LogError("Failed to acquire alternate credentials: package index out of range");
        log.LogDataInt("PackageIndex", packageIndex);
        log.LogDataInt("NumPackages", int(m_packages.size()));
        return false;
    }
    // The checks above leave an earlier login untouched; from here on it is gone. Without the step
    // going back to 0 the next PrepareOutboundPackage would not start with a first token.
    m_haveCredentials = false;
    m_context.reset();
    m_contextStep = 0;
    if (IsDefaultWord(user) && IsDefaultWord(password)) {
        // The logged-on user's own credentials: there is no single sign-on to draw them from here.
        log.LogInfo("Using default NTLM credentials.");
        log.LogError("Failed to acquire credentials handle");
        log.LogData("username", user);
        log.LogData("domain", domain ? domain : "NONE");
        log.LogData("status_code", "SEC_E_NO_CREDENTIALS");
        return false;
    }
    m_user = user;
    m_domain = domain ? domain : "";
    // Overwritten before the assignment, which may move to a new block and free the old one with
    // the former password still in it.
    std::fill(m_password.begin(), m_password.end(), '\0');
    m_password = password;
    m_haveCredentials = true;
    return true;
}

// On true, done tells whether clientToken is the last one or wants a server answer. On false, done
// is true and authenticated false, so a caller that looks only at done stops as well. log may be
// null.
bool TorvaneSSPI::PrepareOutboundPackage(int packageIndex, DataBuffer& clientToken, const DataBuffer* serverToken,
    bool& done, bool& authenticated, LogBase* log)
{
    done = true;
    authenticated = false;
    LogNull quiet;
    LogBase& out = log ? *log : quiet;
    if (packageIndex < 0 || packageIndex >= int(m_packages.size())) {
        out.LogError("TorvaneSSPI.prepareOutboundPackage: package index out of range");
        out.LogDataInt("packageIndex", packageIndex);
        return false;
    }

    SECURITY_STATUS status = SEC_E_OK;
    NtlmBytes token;
    std::string reason;
    if (!m_haveCredentials) {
        status = SEC_E_NO_CREDENTIALS;
    } else if (!m_context || m_contextStep == 0) {
        m_context = std::make_unique<NtlmClientContext>(m_user, m_domain, m_password);
        // Fixed values have to be in the context before Negotiate, the first call that makes a
        // token from it.
        if (m_testValues) {
            std::array<std::uint8_t, 8> challenge;
            std::memcpy(challenge.data(), m_testChallenge, 8);
            m_context->SetClientChallengeForTesting(challenge);
            m_context->SetTimestampForTesting(m_testTime);
        }
        token = m_context->Negotiate();
        m_contextStep = 1;
        status = SEC_I_CONTINUE_NEEDED;
    } else if (m_contextStep == 1 && serverToken) {
        status = m_context->Authenticate(serverToken->GetData(), serverToken->GetSize(), token, &reason)
            ? SEC_E_OK
            : SEC_E_INVALID_TOKEN;
        // Moves on after a refused challenge too: another call with this context ends in
        // SEC_E_INVALID_HANDLE until credentials are acquired again.
        m_contextStep = 2;
    } else {
        // Reached at step 1 without a server token, or at step 2, when the challenge has already
        // been used.
        status = SEC_E_INVALID_HANDLE;
    }

    if (status == SEC_E_OK || status == SEC_I_CONTINUE_NEEDED) {
        done = status == SEC_E_OK;
        authenticated = status == SEC_E_OK;
        clientToken.Empty();
        clientToken.Append(token.data(), unsigned(token.size()));
        return true;
    }
    // A challenge that cannot be answered ends the login here: nothing stale is sent on.
    torvane::StringBuffer text("TorvaneSSPI.prepareOutboundPackage: ");
    const char* name = SecurityStatusName(status);
    if (name) {
        text.Append(name);
        out.LogError(text.GetText());
    }
    if (!reason.empty())
        out.LogData("reason", reason.c_str());
    out.LogDataHex("statusCode", std::uint32_t(status));
    out.LogError("Finished and NOT authenticated");
    clientToken.Empty();
    return false;
}

// Runs the whole login over the peer set by SetPackageExchange, which must be there before the
// call.
bool TorvaneSSPI::authenticate(int packageIndex, const char* domain, const char* user, const char* password,
    LogBase& log)
{
    if (!user || !password)
        return false;
    if (!m_peer) {
        log.LogError("TorvaneSSPI.authenticate: no package exchange object");
        return false;
    }
    if (!AcquireAlternateCredentials(packageIndex, domain, user, password, log)) {
        log.LogError("TorvaneSSPI.authenticate: cannot acquire alternate credentials");
        return false;
    }
    DataBuffer clientToken, serverToken;
    bool done = false, authenticated = false;
    if (!PrepareOutboundPackage(packageIndex, clientToken, nullptr, done, authenticated, &log)) {
        log.LogError("TorvaneSSPI.authenticate: failed to prepare 1st outbound package");
        return false;
    }
    if (!m_peer->exchangePackage(serverToken, clientToken, log)) {
        log.LogError("TorvaneSSPI.authenticate: exchange failed");
        return false;
    }
    // With NTLM one pass settles it: the challenge received above either gives SEC_E_OK, which
    // sets done and sends the final token, or the login fails. The result is then that of
    // sendFinal.
    for (;;) {
        if (!PrepareOutboundPackage(packageIndex, clientToken, &serverToken, done, authenticated, &log)) {
            log.LogError("TorvaneSSPI.authenticate: failed to prepare next package");
            return false;
        }
        if (done)
            return m_peer->sendFinal(clientToken, log);
        if (!m_peer->exchangePackage(serverToken, clientToken, log)) {
            log.LogError("TorvaneSSPI.authenticate: exchange failed");
            return false;
        }
    }
}

// Copies the eight bytes, so the caller's array may go away. They are read when
// PrepareOutboundPackage creates a context, so set them before the first token.
void TorvaneSSPI::SetNtlmTestValues(const std::uint8_t clientChallenge[8], std::uint64_t fileTime)
{
    std::memcpy(m_testChallenge, clientChallenge, 8);
    m_testTime = fileTime;
    m_testValues = true;
}
