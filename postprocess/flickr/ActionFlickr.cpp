/*
 * Sends the batch's collected files to Flickr one after another and keeps the settings for that as
 * named properties. The constructor sets the defaults, readSettings() and writeSettings() move the
 * values between the properties and one FlickrDialogValues, and both the property dialog and
 * PostProcess() work on such a copy. PostProcess() hands it to a single FlickrClient, which makes
 * the requests, and turns the answers into a result code and a reason.
 */
#include "postprocess/flickr/ActionFlickr.h"

#include "engine/ActionStack.h"
#include "engine/ActionTarget.h"
#include "engine/LogFile.h"
#include "engine/ProgramData.h"
#include "engine/ResultCodes.h"
#include "engine/TextHelpers.h"
#include "postprocess/flickr/FlickrClient.h"
#include "postprocess/PostProcessDialogs.h"
#include "postprocess/PostProcessOutput.h"
#include "resources/MessageBox.h"
#include "resources/StringTable.h"

CActionFlickr::CActionFlickr()
{
    // The property names must match those in readSettings() and writeSettings() letter for letter;
    // a new setting has to be added in all three places.
    SetPropertyString(u"flickr_authkey", u"");
    MarkSecret(u"flickr_authkey");
    SetPropertyString(u"flickr_tags", u"");
    SetPropertyInt(u"flickr_contenttype", 1);
    SetPropertyInt(u"flickr_globalsearch", 1);
    SetPropertyInt(u"flickr_viewpublic", 1);
    SetPropertyInt(u"flickr_viewfriends", 1);
    SetPropertyInt(u"flickr_viewfamily", 1);
}

std::u16string CActionFlickr::GetName() const { return LoadStringText(106); }
std::u16string CActionFlickr::GetDescription() const { return LoadStringText(261); }

bool CActionFlickr::Validate(std::vector<std::u16string>& problems)
{
    std::u16string authKey;
    GetPropertyString(u"flickr_authkey", authKey);
    // PostProcess() tests the key again for itself, so it does not depend on this check having
    // run.
    return AppendValidationProblems({ { authKey.empty(), 127 } }, problems);
}

FlickrDialogValues CActionFlickr::readSettings()
{
    FlickrDialogValues values;
    GetPropertyString(u"flickr_authkey", values.authKey);
    GetPropertyString(u"flickr_tags", values.tags);
    GetPropertyInt(u"flickr_contenttype", values.contentType);
    GetPropertyInt(u"flickr_globalsearch", values.globalSearch);
    GetPropertyInt(u"flickr_viewpublic", values.viewPublic);
    GetPropertyInt(u"flickr_viewfriends", values.viewFriends);
    GetPropertyInt(u"flickr_viewfamily", values.viewFamily);
    return values;
}

void CActionFlickr::writeSettings(const FlickrDialogValues& values)
{
    SetPropertyString(u"flickr_authkey", values.authKey);
    SetPropertyString(u"flickr_tags", values.tags);
    SetPropertyInt(u"flickr_contenttype", values.contentType);
    SetPropertyInt(u"flickr_globalsearch", values.globalSearch);
    SetPropertyInt(u"flickr_viewpublic", values.viewPublic);
    SetPropertyInt(u"flickr_viewfriends", values.viewFriends);
    SetPropertyInt(u"flickr_viewfamily", values.viewFamily);
}

bool CActionFlickr::ShowPropertyDialog(int, HWND)
{
    FlickrDialogValues values = readSettings();
    // The dialog edits the local copy, so leaving it with anything but IDOK changes no property.
    if (GetPostProcessPropertyDialogs().RunFlickrDialog(values) != IDOK)
        return false;
    writeSettings(values);
    return true;
}

int CActionFlickr::PostProcess()
{
    CActionStack* stack = GetStack();
    // Tested before the key, so a preview succeeds even where no account is set up. A null stack
    // counts as a real run, only without progress reports.
    if (stack && stack->IsPreview())
        return RESULT_SUCCESS;
    const FlickrDialogValues settings = readSettings();
    if (settings.authKey.empty())
        return RESULT_INVALID_AUTHENTICATION;

    FlickrClient client;
    client.SetAuthToken(settings.authKey);
    const int hidden = settings.globalSearch == 0 ? 1 : 0;

    int result = RESULT_SUCCESS;
    const std::vector<CFileTarget*>& targets = GetCollected();
    // With no collected file it makes no request at all (D570).
    const int total = int(targets.size());
    // Counts successes only. With 5 files of which the second fails, the run ends with uploaded at
    // 4 and the noted reason ends in "; 4 of 5 photos were uploaded".
    int uploaded = 0;
    std::u16string lastFailure;
    for (int i = 0; i < total; ++i) {
        std::u16string path = targets[i]->GetOutputOrSourcePath();
        // Its reply is not looked at: a cancel is heard once this action has returned.
        if (stack)
            stack->ReportProgress(FormatResourceString(243, GetFileNamePart(path)), this, i + 1, total);
        if (client.UploadPhoto(path, settings.tags, settings.viewPublic, settings.viewFriends, settings.viewFamily,
                settings.contentType, hidden)) {
            ++uploaded;
            continue;
        }
        // One failure decides the result of the whole run and a later success does not reset it,
        // yet the loop goes on to the next file. The reason is fetched at once because the next
        // UploadPhoto() clears it.
        result = RESULT_UPLOAD_FAILED;
        lastFailure = client.GetUploadFailure();
    }
    // The photos published in spite of a failure are counted with it (after the last failure's
    // line, which is the reason otherwise), so that a run again does not publish them twice.
    if (result != RESULT_SUCCESS && uploaded > 0 && !lastFailure.empty())
        NoteFailureReason(lastFailure + FormatText(u"; %d of %d photos were uploaded", uploaded, total));
    return result;
}
