#pragma once
// A step of a ".stack" file that the program could not read: an action of a type no class has
// (a misspelt key, an action of a newer build) or an element that is no action. It stays in the
// stack where the file had it, so that a save writes it back as it was read and the user loses
// nothing they did not remove (D502). It is never run: the stack's run passes it over, whoever
// runs it (D534); the window's run and the command line also take it out of the stack they run,
// each with a line in the log.

#include "engine/Action.h"

class CUnreadStep : public CAction {
public:
    // Takes over `element` (the step as it was read). `typeKey` is the element's "type", empty
    // for an element that is no action; `tag` is its tag. A step that follows a post-process
    // action in the file is listed with the post-process ones, so that it keeps its place.
    // `fromPrivateFile`: the file it came from was readable by its owner alone.
    CUnreadStep(TvXml* element, std::u16string typeKey, std::u16string tag, bool postProcess, bool fromPrivateFile);

    static bool Is(const CAction* action) { return dynamic_cast<const CUnreadStep*>(action) != nullptr; }

    std::u16string GetTypeKey() const override { return m_typeKey; }
    std::u16string GetName() const override;
    std::u16string GetDescription() const override;
    BOOL IsPostProcess() const override { return m_postProcess ? TRUE : FALSE; }
    bool Validate(std::vector<std::u16string>& problems) override;
    bool ShowPropertyDialog(int, HWND) override { return false; }
    // Never reached in a run the program starts; fails with a line should it be.
    int Process(CActionTarget* target) override;
    // The element as it was read, every attribute and child kept.
    TvXml* SaveToXml() override;
    bool LoadFromXml(TvXml*) override { return true; }
    // Which of its values are secret is not known: one read from a file its owner alone could
    // read is taken to hold a secret, and is written back as privately (D461).
    bool HoldsSecret() const override { return m_fromPrivateFile; }

protected:
    ~CUnreadStep() override;

private:
    TvXml* m_element;
    std::u16string m_typeKey;
    std::u16string m_tag;
    bool m_postProcess;
    bool m_fromPrivateFile;
};
