/*
 * Splits a header value in one pass: unquoted bytes go to the text, and each closed quoted run
 * goes, unescaped, into its own StringBuffer in m_strings. Parse first drops the results of the
 * previous call, so a pointer from GetString lasts only until the next Parse or the destructor.
 */
#include "components/mail/mime/ParamString.h"

#include <cstring>
#include <string>

ParamString::~ParamString()
{
    m_strings.DeleteAll();
}

const torvane::StringBuffer* ParamString::GetString(int index) const
{
    if (index < 0 || index >= m_strings.GetCount())
        return nullptr;
    return m_strings.GetAtAs<torvane::StringBuffer>(index);
}

void ParamString::Parse(const char* value)
{
    m_text.Clear();
    m_strings.DeleteAll();
    if (!value || !*value)
        return;
    size_t length = std::strlen(value);
    if (length > 100000000)
        return;
    std::string text;
    std::string run;
    bool inRun = false;
    for (size_t i = 0; i < length; ++i) {
        char c = value[i];
        if (!inRun) {
            if (c == '"') {
                inRun = true;
                run.clear();
                text += "<[[";
            } else {
                text += c;
            }
            continue;
        }
        // A backslash pair stands for its second byte (how quotes inside a name are written, D261).
        if (c == '\\' && i + 1 < length && (value[i + 1] == '"' || value[i + 1] == '\\')) {
            run += value[++i];
            continue;
        }
        // A line break closes the run just as a quote does, so a missing closing quote cannot
        // swallow the next line.
        if (c == '"' || c == '\r' || c == '\n') {
            // The count before the append is the new entry's index: a="x";b="y" becomes
            // a=<[[0]]>;b=<[[1]]>.
            text += std::to_string(m_strings.GetCount());
            text += "]]>";
            auto* entry = new torvane::StringBuffer();
            if (!run.empty())
                entry->AppendBytes(run.data(), int(run.size()));
            m_strings.Append(entry);
            inRun = false;
            continue;
        }
        run += c;
    }
    if (!text.empty())
        m_text.AppendBytes(text.data(), int(text.size()));
}
