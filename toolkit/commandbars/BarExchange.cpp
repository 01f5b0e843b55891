// Saved layouts of bars and controls: one symmetric exchange per class (the same named values are
// stored on save and filled in on load), the manager's save and load of a list of bars, and the
// numbering and relinking of the popup bars between them.
//
// Stored layouts come from the registry or a file anyone may edit: counts are bounded by what the
// store holds, a control's type must fit its class, and popup links may not loop.

#include "platform/framework/Exceptions.h"
#include "toolkit/commandbars/CommandBars.h"
#include "toolkit/commandbars/ControlAction.h"
#include "toolkit/commandbars/ControlButton.h"
#include "toolkit/commandbars/Controls.h"
#include "toolkit/commandbars/LayoutStore.h"
#include "toolkit/commandbars/MenuBar.h"
#include "toolkit/commandbars/PopupBar.h"
#include "toolkit/commandbars/PopupTracking.h"
#include "toolkit/commandbars/ToolBar.h"
#include "toolkit/controls/persist/PropExchange.h"
#include "toolkit/drawing/images/ImageManager.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace {

// ORed into a popup bar's style whenever the exchange runs with a schema below 20.
constexpr DWORD kGripperStyle = 0x400000;

// The cast is unchecked, so whoever creates the exchange must let m_pOwner point to a
// JQW_COMMANDBARS_EXCHANGE_PARAMS or leave it null. A null owner gives one shared default object,
// so callers can use the result without testing it.
const JQW_COMMANDBARS_EXCHANGE_PARAMS& Params(CJQWPropExchange* exchange)
{
    static const JQW_COMMANDBARS_EXCHANGE_PARAMS none;
    const auto* params = static_cast<const JQW_COMMANDBARS_EXCHANGE_PARAMS*>(exchange->m_pOwner);
    return params ? *params : none;
}

// ExchangeLong works on a LONG by reference, so the value passes through a local copy in both
// directions. The copy is written back whatever the result, and most callers here ignore the
// result.
BOOL Long(CJQWPropExchange* exchange, const WCHAR* name, int& value, int defaultValue)
{
    LONG v = value;
    const BOOL ok = ExchangeLong(exchange, name, v, defaultValue);
    value = int(v);
    return ok;
}

BOOL Long(CJQWPropExchange* exchange, const WCHAR* name, DWORD& value, DWORD defaultValue)
{
    // Values with the top bit set travel as negative numbers and come back with the same bits:
    // 0x80000000 is exchanged as -2147483648.
    LONG v = LONG(value);
    const BOOL ok = ExchangeLong(exchange, name, v, LONG(defaultValue));
    value = DWORD(v);
    return ok;
}

// A stored width, height or picture size beyond this is a damaged or hostile layout, not a
// setting: a bar is sized by it, and its window's pixels with the bar.
constexpr int kMaxStoredExtent = 4096;

bool InExtent(LONG v) { return v >= 0 && v <= kMaxStoredExtent; }

// A width or height: out of range reads as the default.
void Extent(CJQWPropExchange* exchange, const WCHAR* name, int& value, int defaultValue)
{
    Long(exchange, name, value, defaultValue);
    // Only loading is checked; saving writes the value as it is. With a default of 0, a stored
    // 5000 or -1 loads as 0, while 4096 is still accepted.
    if (exchange->IsLoading() && !InExtent(value))
        value = defaultValue;
}

void Size(CJQWPropExchange* exchange, const WCHAR* name, CSize& value)
{
    SIZE v = value;
    ExchangeSize(exchange, name, v, SIZE { 0, 0 });
    // One bad side drops the whole size: 5000 x 16 loads as 0 x 0, not as 0 x 16.
    if (exchange->IsLoading() && (!InExtent(v.cx) || !InExtent(v.cy)))
        v = SIZE { 0, 0 };
    value = v;
}

// A document-template map in its archive form: the count, then each menu id with its flag.
class TemplateMapObject : public CObject {
public:
    // Keeps a reference to the map, so the object must not outlive it; ExchangeTemplateMap uses it
    // for a single call.
    explicit TemplateMapObject(CJQWControl::CDocTemplateMap& map) : m_map(map) { }
    void Serialize(CArchive& archive) override
    {
        if (archive.IsStoring()) {
            archive.WriteCount(m_map.size());
            for (const auto& [id, value] : m_map)
                archive << DWORD(id) << DWORD(value);
            return;
        }
        // Loading replaces the map instead of merging into it. Nothing is reserved from the count,
        // so a huge count costs no memory up front. When an id occurs twice, the later flag wins.
        m_map.clear();
        const DWORD_PTR count = archive.ReadCount();
        for (DWORD_PTR i = 0; i < count; ++i) {
            DWORD id = 0, value = 0;
            archive >> id >> value; // a short stream throws and ends the load
            m_map[UINT(id)] = BOOL(value);
        }
    }

private:
    CJQWControl::CDocTemplateMap& m_map;
};

void ExchangeTemplateMap(CJQWPropExchange* exchange, const WCHAR* name, CJQWControl::CDocTemplateMap& map)
{
    // An empty map is left out only where the store allows missing values. Otherwise it is still
    // written, as a count of 0, because a reader that takes the values in sequence expects one at
    // this place.
    if (!exchange->IsLoading() && exchange->CanOmitValues() && map.empty())
        return;
    TemplateMapObject object(map);
    ExchangeSerializedObject(exchange, name, &object);
}

// The object a section stores; null when its class is missing, unknown or not of the kind. A
// missing class is no class: a store that announces more items than it holds ends there.
CObject* CreateStored(CJQWPropExchange* section, const CRuntimeClass* expected)
{
    if (!section->CanOmitValues()) {
        // An archive: its own class records (which also number the objects for later references).
        CObject* object = nullptr;
        // This read moves the store past the class record, so the caller must go on with the
        // object's own DoPropExchange on the same section.
        return section->ExchangeObject(&object, expected) ? object : nullptr;
    }
    const CRuntimeClass* stored = nullptr;
    if (!section->ExchangeClass(u"Class", &stored, nullptr) || !stored)
        return nullptr;
    CObject* object = stored->CreateObject();
    // An object of the wrong kind is disposed of here, since the caller sees only null. A
    // CCmdTarget is reference counted and has to be released; any other CObject is simply deleted.
    // An accepted object is handed over with its one reference.
    if (object && !object->IsKindOf(expected)) {
        if (auto* target = dynamic_cast<CCmdTarget*>(object))
            target->InternalRelease();
        else
            delete object;
        object = nullptr;
    }
    return object;
}

// Released when it goes out of scope.
struct Section {
    // Takes over the reference that OpenChildSection or NextSection returned. Null is allowed and
    // means there is no such section, so users test p first.
    explicit Section(CJQWPropExchange* section) : p(section) { }
    ~Section()
    {
        if (p)
            p->InternalRelease();
    }
    // A copy would release the same section a second time.
    Section(const Section&) = delete;
    Section& operator=(const Section&) = delete;
    CJQWPropExchange* p;
};

} // namespace

// ---- Bars -------------------------------------------------------------------------------------------

void CJQWCommandBar::DoPropExchange(CJQWPropExchange* exchange)
{
    // Saving and loading run through the same calls in the same order. A value behind a schema
    // test is exchanged only from that schema on, ButtonSize from 18 for example, so an older
    // layout is not asked for something it does not hold. A new value needs such a test as well.
    const UINT schema = exchange->GetSchema();
    Long(exchange, u"Type", m_barType, jqwBarTypeNormal);
    Long(exchange, u"Position", m_barPosition, 0);
    Long(exchange, u"BarID", m_nBarID, 0);
    Long(exchange, u"Flags", m_dwFlags, 0);
    Long(exchange, u"Style", m_dwStyle, 0);
    ExchangeString(exchange, u"Title", m_strTitle, u"");
    ExchangeBool(exchange, u"Customizable", m_bCustomizable, TRUE);
    Long(exchange, u"MRUWidth", m_nMRUWidth, 0);
    if (schema > 2)
        Size(exchange, u"IconSize", m_szIcons);
    if (exchange->IsLoading())
        m_pCommandBars = Params(exchange).pCommandBars;
    if (schema > 17) {
        Size(exchange, u"ButtonSize", m_szButtons);
        Long(exchange, u"ShowTextBelowIcons", m_bTextBelow, 2);
        ExchangeBool(exchange, u"EnableAnimation", m_bAnimation, FALSE);
    }
    if (schema > 18)
        Long(exchange, u"DefaultButtonStyle", m_buttonStyle, 0);
    // A damaged store may name any type or place: keep them to the values bars know.
    if (exchange->IsLoading()) {
        if (m_barType < jqwBarTypeMenuBar || m_barType > jqwBarTypeRibbon)
            m_barType = jqwBarTypeNormal;
        if (m_barPosition < jqwBarTop || m_barPosition > jqwBarNone)
            m_barPosition = jqwBarTop;
    }
    Section controls(exchange->OpenChildSection(u"Controls"));
    if (controls.p) {
        // A freshly created bar may have no collection yet. One that is already there is refilled,
        // since CJQWControls::DoPropExchange empties it before reading.
        if (exchange->IsLoading() && !m_pControls) {
            SetControls(new CJQWControls);
        }
        m_pControls->SetParent(this);
        m_pControls->DoPropExchange(controls.p);
    }
}

void CJQWToolBar::DoPropExchange(CJQWPropExchange* exchange)
{
    CJQWCommandBar::DoPropExchange(exchange);
    const UINT schema = exchange->GetSchema();
    ExchangeBool(exchange, u"BuiltIn", m_bBuiltIn, TRUE);
    ExchangeBool(exchange, u"TearOff", m_bTearOff, FALSE);
    if (schema > 6)
        ExchangeBool(exchange, u"Closeable", m_bCloseable, TRUE);
    if (schema > 7)
        ExchangeBool(exchange, u"ContextMenuPresent", m_bContextMenuPresent, TRUE);
    if (schema > 16)
        ExchangeBool(exchange, u"CustomizeDialogPresent", m_bCustomizeDialogPresent, TRUE);
    // Must come after the base call, which has read and checked the bar type, and after Closeable.
    // A menu bar from schema 10 that stores Closeable as TRUE still ends up with FALSE; from
    // schema 17 on the stored value counts.
    if (exchange->IsLoading() && schema <= 16 && m_barType == jqwBarTypeMenuBar)
        m_bCloseable = FALSE;
}

void CJQWMenuBar::DoPropExchange(CJQWPropExchange* exchange)
{
    // The bar's own controls are saved as those of its default menu; the others follow by id.
    if (exchange->IsStoring())
        RestoreDefaultMenu();
    CJQWToolBar::DoPropExchange(exchange);
    Long(exchange, u"ResourceId", m_nResourceId, 0);
    if (exchange->IsStoring()) {
        // The number of menus is stored ahead of them, so the changed ones are gathered first.
        // Unchanged menus are not written.
        std::vector<CJQWMenuBarMDIMenuInfo*> changed;
        for (const auto& [id, info] : m_pMDIMenus->GetMap())
            if (info->m_bChanged)
                changed.push_back(info);
        exchange->StoreCount(changed.size());
        for (size_t i = 0; i < changed.size(); ++i) {
            CString name;
            // Sections are numbered by their place among the changed menus, not by menu id: if
            // only the third menu changed, it becomes MDIMenu0. The id is stored inside the
            // section.
            name.Format(u"%s%i", u"MDIMenu", int(i));
            Section section(exchange->OpenChildSection(name.GetString()));
            if (!section.p)
                continue;
            UINT id = changed[i]->m_nMenuID;
            Long(section.p, u"Id", id, 0);
            changed[i]->m_pControls->DoPropExchange(section.p);
        }
        return;
    }
    // Layouts up to schema 4 end here and have no count to read.
    if (exchange->GetSchema() <= 4)
        return;
    const DWORD_PTR count = exchange->LoadCount();
    for (DWORD_PTR i = 0; i < count; ++i) {
        CString name;
        name.Format(u"%s%i", u"MDIMenu", int(i));
        Section section(exchange->OpenChildSection(name.GetString()));
        if (!section.p)
            continue;
        UINT id = 0;
        Long(section.p, u"Id", id, 0);
        // A menu that is already known keeps its info object and only has its controls replaced.
        // If an id is stored twice, the later section therefore overwrites the earlier one.
        CJQWMenuBarMDIMenuInfo* info = m_pMDIMenus->Lookup(id);
        if (!info) {
            info = new CJQWMenuBarMDIMenuInfo(Params(exchange).pCommandBars, id);
            m_pMDIMenus->SetAt(id, info);
        }
        info->m_pControls->DoPropExchange(section.p);
        // Marks the menu as differing from its default, so that the next save writes it again;
        // without the flag the loaded customization would be lost then.
        info->m_bChanged = TRUE;
    }
}

void CJQWPopupBar::DoPropExchange(CJQWPropExchange* exchange)
{
    CJQWCommandBar::DoPropExchange(exchange);
    const UINT schema = exchange->GetSchema();
    ExchangeBool(exchange, u"TearOffPopup", m_bTearOffPopup, FALSE);
    ExchangeString(exchange, u"TearOffCaption", m_strTearOffCaption, u"");
    Long(exchange, u"TearOffId", m_nTearOffId, 0);
    Long(exchange, u"TearOffWidth", m_nTearOffWidth, 0);
    if (schema > 3) {
        RECT borders = m_rcBorders;
        ExchangeRect(exchange, u"Borders", borders, RECT { 2, 4, 2, 4 });
        m_rcBorders = borders;
        ExchangeBool(exchange, u"ShowShadow", m_bShowShadow, TRUE);
    }
    if (schema > 8)
        ExchangeBool(exchange, u"DoubleGripper", m_bDoubleGripper, FALSE);
    // Done after the base has read Style, as loading that value would otherwise wipe the bit.
    if (schema < 20)
        m_dwStyle |= kGripperStyle;
    if (schema > 18)
        ExchangeBool(exchange, u"ContextMenu", m_bContextMenu, FALSE);
}

void CJQWCommandBar::CollectBarsForSave(DWORD& counter, CJQWCommandBarList& list, const JQW_COMMANDBARS_EXCHANGE_PARAMS& params)
{
    // Ends the walk for popups that several controls share and for bars that lead back to
    // themselves. This works because the bar enters the list before its controls are walked.
    if (list.Contains(this))
        return;
    // The list takes over one reference, and the bar is still owned elsewhere, so it needs one of
    // its own.
    InternalAddRef();
    list.Add(this);
    // Popups are stored as links by bar id, so each bar that is not a toolbar needs a usable one.
    // Ids from 1 to 0xFFFFFF are kept. An id of 0, or one above that range such as a number given
    // by an earlier save, is replaced from the counter.
    if (!dynamic_cast<CJQWToolBar*>(this) && (m_nBarID == 0 || m_nBarID > 0xFFFFFF))
        m_nBarID = counter++;
    auto walk = [&](CJQWControls* controls) {
        for (int i = 0; controls && i < controls->GetCount(); ++i)
            if (CJQWControl* control = controls->GetAt(i); !control->IsTemporary())
                control->CollectPopupBars(counter, list, params);
    };
    walk(m_pControls);
    // The original controls can open popups that the current ones no longer reach. Those bars must
    // be in the list too, or the saved originals would refer to bars that were not stored.
    if (params.bSaveOriginalControls && m_pControls)
        walk(m_pControls->GetOriginalControls());
}

void CJQWCommandBar::ResolvePopupBars(const CJQWCommandBarList& loaded, std::vector<CJQWCommandBar*>& resolving)
{
    // `resolving` holds the chain of bars from the starting bar down to this one. Meeting a bar
    // again within its own chain ends the recursion: for A to B to A, the second visit to A
    // returns at once. A bar leaves the chain when it is done, so another branch may still visit
    // it.
    if (std::find(resolving.begin(), resolving.end(), this) != resolving.end())
        return;
    resolving.push_back(this);
    for (int i = 0; m_pControls && i < m_pControls->GetCount(); ++i)
        if (auto* popup = dynamic_cast<CJQWControlPopup*>(m_pControls->GetAt(i)))
            popup->ResolvePopupBar(loaded, resolving);
    resolving.pop_back();
}

// ---- Controls ------------------------------------------------------------------------------------------

void CJQWControl::DoPropExchange(CJQWPropExchange* exchange)
{
    const UINT schema = exchange->GetSchema();
    // Loading overwrites m_controlType, so the value set by the class is kept as the fallback. A
    // button whose stored type is a popup type gets its own type back, and so does a popup whose
    // stored type is a button.
    const int classType = m_controlType;
    Long(exchange, u"Type", m_controlType, JQW_CONTROL_BUTTON);
    if (exchange->IsLoading()) {
        // A popup type needs the popup class (and only it): anything else keeps the class's own.
        const bool popupType = m_controlType >= JQW_CONTROL_POPUP && m_controlType <= JQW_CONTROL_SPLIT_BUTTON_POPUP;
        const bool popupClass = IsKindOf(RUNTIME_CLASS(CJQWControlPopup)) != FALSE;
        if (popupType != popupClass || m_controlType < JQW_CONTROL_BUTTON || m_controlType > JQW_CONTROL_RADIO)
            m_controlType = classType;
    }
    Long(exchange, u"Id", m_nId, -1);
    // The id must be known to find the action, and the action is attached before the icon,
    // captions and flags are read. Whatever SetAction does to those fields, the stored values come
    // after it.
    if (exchange->IsLoading())
        if (CJQWCommandBars* bars = Params(exchange).pCommandBars)
            if (CJQWControlAction* action = bars->GetActions()->FindAction(m_nId))
                SetAction(action);
    Long(exchange, u"IconId", m_nIconId, 0);
    ExchangeBool(exchange, u"BeginGroup", m_bBeginGroup, FALSE);
    LONG tag = LONG(m_nTag);
    ExchangeLong(exchange, u"Tag", tag, 0);
    // The step through DWORD avoids sign extension where DWORD_PTR has 64 bits: a tag of
    // 0x80000000 comes back as that number, not with all the upper bits set.
    m_nTag = DWORD_PTR(DWORD(tag));
    Long(exchange, u"Flags", m_dwFlags, 0);
    Long(exchange, u"HideFlags", m_dwHideFlags, 0);
    ExchangeString(exchange, u"Caption", m_strCaption, u"");
    ExchangeString(exchange, u"ShortcutText", m_strShortcutText, u"");
    ExchangeString(exchange, u"TooltipText", m_strTooltipText, u"");
    ExchangeString(exchange, u"DescriptionText", m_strDescriptionText, u"");
    ExchangeString(exchange, u"Parameter", m_strParameter, u"");
    Long(exchange, u"CustomIconId", m_nCustomIconId, 0);
    ExchangeString(exchange, u"CustomCaption", m_strCustomCaption, u"");
    if (schema > 1)
        ExchangeString(exchange, u"Category", m_strCategory, u"");
    // Tests the id exchanged just above, so loading looks for an icon section under the same
    // condition that saving wrote one. Ids of 0 and below have no custom icon.
    if (m_nCustomIconId > 0) {
        Section icon(exchange->OpenChildSection(u"CustomIcon"));
        CJQWImageManager* images = GetImageManager();
        if (icon.p && images)
            images->ExchangeIconSet(UINT(m_nCustomIconId), icon.p);
    }
    if (schema > 3) {
        ExchangeTemplateMap(exchange, u"DocTemplatesExcluded", m_mapDocTemplatesExcluded);
        ExchangeTemplateMap(exchange, u"DocTemplatesAssigned", m_mapDocTemplatesAssigned);
        ExchangeBool(exchange, u"DefaultItem", m_bDefaultItem, FALSE);
    }
    if (schema > 6)
        ExchangeBool(exchange, u"CloseSubMenuOnClick", m_bCloseSubMenuOnClick, TRUE);
    if (schema > 7) {
        Long(exchange, u"CustomStyle", m_nCustomStyle, -1);
        // In schemas 8 to 17 a stored 0 is read as -1, the value that stands for no custom style.
        // From 18 on, 0 is a style of its own and stays.
        if (exchange->IsLoading() && schema < 18 && m_nCustomStyle == 0)
            m_nCustomStyle = -1;
    }
    if (schema > 16)
        Long(exchange, u"HelpId", m_nHelpId, 0);
    // From schema 18 on the style is exchanged here for all controls. In older layouts the button
    // and popup classes read it after the base values, so their tests must stay the exact
    // complement of this one, or the style would be read twice or missed.
    if (schema > 17)
        Long(exchange, u"Style", m_buttonStyle, 0);
    if (schema > 18) {
        Extent(exchange, u"Width", m_nWidth, 0);
        Extent(exchange, u"Height", m_nHeight, 0);
        Long(exchange, u"ExecuteOnPressInterval", m_nExecuteOnPressInterval, 0);
    }
    if (schema > 22)
        ExchangeString(exchange, u"ShortcutTextAuto", m_strShortcutTextAuto, u"");
}

// Uses the same name and limits as DoPropExchange, which handles Width itself from schema 19 on.
// Calling this for such a schema as well would exchange the value twice.
void CJQWControl::ExchangeWidth(CJQWPropExchange* exchange)
{
    Extent(exchange, u"Width", m_nWidth, 0);
}

void CJQWControlButton::DoPropExchange(CJQWPropExchange* exchange)
{
    CJQWControl::DoPropExchange(exchange);
    if (exchange->GetSchema() < 18)
        Long(exchange, u"Style", m_buttonStyle, 0);
}

void CJQWControlPopup::DoPropExchange(CJQWPropExchange* exchange)
{
    CJQWControl::DoPropExchange(exchange);
    // The link to the popup bar is stored as the bar's id, with 0 for none. CollectBarsForSave
    // must therefore have numbered the bars before the controls are written. Loading only notes
    // the id, since the bar it names may not have been read yet; ResolvePopupBar makes the link
    // later.
    int barId = exchange->IsStoring() && m_pCommandBar ? int(m_pCommandBar->GetBarID()) : 0;
    Long(exchange, u"CommandBarId", barId, 0);
    if (exchange->IsLoading())
        m_nCommandBarId = barId;
    const UINT schema = exchange->GetSchema();
    if (schema >= 5 && schema <= 17)
        Long(exchange, u"Style", m_buttonStyle, 0);
}

// A plain control leads to no other bar; the popup class overrides this to continue the walk.
void CJQWControl::CollectPopupBars(DWORD&, CJQWCommandBarList&, const JQW_COMMANDBARS_EXCHANGE_PARAMS&)
{
}

void CJQWControlPopup::CollectPopupBars(DWORD& counter, CJQWCommandBarList& list, const JQW_COMMANDBARS_EXCHANGE_PARAMS& params)
{
    if (m_pCommandBar)
        m_pCommandBar->CollectBarsForSave(counter, list, params);
}

void CJQWControlPopup::ResolvePopupBar(const CJQWCommandBarList& loaded, std::vector<CJQWCommandBar*>& resolving)
{
    // Zero means that the popup had no bar or that its link is already made.
    if (m_nCommandBarId == 0)
        return;
    CJQWCommandBar* bar = loaded.FindCommandBar(UINT(m_nCommandBarId));
    // An id that no loaded bar carries is not an error: the popup stays unlinked and keeps the id.
    if (!bar)
        return;
    SetCommandBar(bar);
    // Cleared before going deeper, so a walk that comes back to this popup finds it done and does
    // not link it again.
    m_nCommandBarId = 0;
    bar->ResolvePopupBars(loaded, resolving);
}

void CJQWControls::DoPropExchange(CJQWPropExchange* exchange)
{
    const JQW_COMMANDBARS_EXCHANGE_PARAMS& params = Params(exchange);
    if (exchange->IsLoading()) {
        std::unique_ptr<CJQWPropExchangeEnumerator> enumerator(exchange->CreateEnumerator(u"Control"));
        DWORD position = enumerator->Start(0);
        // Loading replaces the collection's contents. If reading fails later, the earlier controls
        // are already gone.
        RemoveAll();
        while (position) {
            Section item(enumerator->NextSection(position));
            // Unlike the menu sections above, a missing item ends the whole load: the exception
            // passes through the bar and is caught in LoadBars, which then returns FALSE.
            if (!item.p)
                AfxThrowArchiveException(CArchiveException::badClass);
            CObject* object = CreateStored(item.p, RUNTIME_CLASS(CJQWControl));
            if (!object)
                AfxThrowArchiveException(CArchiveException::badClass);
            auto* control = static_cast<CJQWControl*>(object);
            // Inserted before its values are read, so that the collection already owns the control
            // if DoPropExchange throws.
            InsertControl(control); // the collection takes the one reference
            control->DoPropExchange(item.p);
        }
        RefreshIndexes();
        if (exchange->GetSchema() > 2) {
            BOOL originals = FALSE;
            ExchangeBool(exchange, u"OriginalControls", originals, FALSE);
            if (originals) {
                auto* original = new CJQWOriginalControls;
                SetOriginalControls(original);
                // The new object starts with one reference and the collection holds its own, so
                // the creator's is given up here. The pointer remains usable below because the
                // collection keeps the object alive.
                original->InternalRelease(); // kept by this collection alone
                Section section(exchange->OpenChildSection(u"OriginalControls"));
                if (section.p)
                    original->DoPropExchange(section.p);
            }
            BOOL customized = FALSE;
            ExchangeBool(exchange, u"CustomizedControls", customized, FALSE);
            if (customized) {
                // Read and dropped; a damaged stream may throw on the way.
                std::unique_ptr<CJQWControls, void (*)(CJQWControls*)> scratch(
                    new CJQWControls, [](CJQWControls* controls) { controls->InternalRelease(); });
                Section section(exchange->OpenChildSection(u"CustomizedControls"));
                if (section.p)
                    scratch->DoPropExchange(section.p);
            }
        }
        return;
    }
    // Temporary controls are not saved. The rest are gathered first because the enumerator wants
    // their number before the first item is written.
    std::vector<CJQWControl*> saved;
    for (int i = 0; i < GetCount(); ++i)
        if (!GetAt(i)->IsTemporary())
            saved.push_back(GetAt(i));
    std::unique_ptr<CJQWPropExchangeEnumerator> enumerator(exchange->CreateEnumerator(u"Control"));
    DWORD position = enumerator->Start(DWORD(saved.size()));
    for (CJQWControl* control : saved) {
        Section item(enumerator->NextSection(position));
        if (!item.p)
            break;
        // ExchangeObject takes the address of a CObject pointer, hence the local. The class is
        // recorded ahead of the values, in the order in which loading needs them: first create the
        // control, then fill it.
        CObject* object = control;
        item.p->ExchangeObject(&object, RUNTIME_CLASS(CJQWControl));
        control->DoPropExchange(item.p);
    }
    // The flag is written even when it is FALSE, and loading opens the section only if it reads
    // TRUE.
    BOOL originals = GetOriginalControls() && params.bSaveOriginalControls;
    ExchangeBool(exchange, u"OriginalControls", originals, FALSE);
    if (originals) {
        Section section(exchange->OpenChildSection(u"OriginalControls"));
        if (section.p)
            GetOriginalControls()->DoPropExchange(section.p);
    }
    // Saving never writes customized controls, but the flag keeps its place because loading asks
    // for it.
    BOOL customized = FALSE;
    ExchangeBool(exchange, u"CustomizedControls", customized, FALSE);
}

// ---- The manager ------------------------------------------------------------------------------------------

BOOL CJQWCommandBars::SaveBars(CJQWPropExchange* exchange, const CJQWCommandBarList& list)
{
    // Archive and OLE exceptions become a FALSE result here, so the caller sees no exception of
    // these two kinds. Bars written before the failure are not taken back.
    try {
        Section section(exchange->OpenChildSection(u"CommandBars"));
        if (!section.p)
            return FALSE;
        std::unique_ptr<CJQWPropExchangeEnumerator> enumerator(section.p->CreateEnumerator(u"CommandBar"));
        DWORD position = enumerator->Start(DWORD(list.GetCount()));
        for (int i = 0; i < list.GetCount() && position; ++i) {
            Section item(enumerator->NextSection(position));
            CObject* object = list.GetAt(i);
            item.p->ExchangeObject(&object, RUNTIME_CLASS(CJQWCommandBar));
            list.GetAt(i)->DoPropExchange(item.p);
        }
    } catch (CArchiveException* error) {
        error->Delete();
        return FALSE;
    } catch (COleException* error) {
        error->Delete();
        return FALSE;
    }
    return TRUE;
}

BOOL CJQWCommandBars::LoadBars(CJQWPropExchange* exchange, CJQWCommandBarList& list)
{
    try {
        Section section(exchange->OpenChildSection(u"CommandBars"));
        if (!section.p)
            return FALSE;
        std::unique_ptr<CJQWPropExchangeEnumerator> enumerator(section.p->CreateEnumerator(u"CommandBar"));
        DWORD position = enumerator->Start(0);
        while (position) {
            Section item(enumerator->NextSection(position));
            CObject* object = item.p ? CreateStored(item.p, RUNTIME_CLASS(CJQWCommandBar)) : nullptr;
            if (!object)
                return FALSE;
            auto* bar = static_cast<CJQWCommandBar*>(object);
            // Added before its values are read, so a bar whose loading throws is still owned by
            // the list. After a FALSE result the list may hold complete bars and a half-read one,
            // and the caller has to drop or ignore them. Popups are not linked yet: they carry
            // only bar ids until ResolvePopupBars runs over the finished list.
            list.Add(bar); // the list takes the one reference
            bar->DoPropExchange(item.p);
            if (bar->GetControls())
                bar->GetControls()->RefreshIndexes();
        }
    } catch (CArchiveException* error) {
        error->Delete();
        return FALSE;
    } catch (COleException* error) {
        error->Delete();
        return FALSE;
    }
    return TRUE;
}

void CJQWCommandBars::CollectBarsForSave(CJQWCommandBarList& list, const JQW_COMMANDBARS_EXCHANGE_PARAMS& params)
{
    // One above 0xFFFFFF, the highest id a bar may keep, so numbers given here cannot collide with
    // kept ones. The first popup without an id gets 0x1000000, the next 0x1000001.
    DWORD counter = 0x1000000;
    for (CJQWToolBar* bar : m_arrBars) {
        CJQWControls* controls = bar->GetControls();
        // A customizable bar counts as changed when it differs from its original controls or has
        // none to compare with. When only customized bars are wanted, an unchanged built-in bar is
        // skipped, while a bar that is not built in is saved regardless. A skipped bar can still
        // enter the list as the popup of another.
        const BOOL changed = bar->IsCustomizable()
            && (!controls->GetOriginalControls() || !controls->Compare(controls->GetOriginalControls()));
        if (!params.bSaveOnlyCustomized || !bar->IsBuiltIn() || changed)
            bar->CollectBarsForSave(counter, list, params);
    }
    for (int i = 0; i < m_pContextMenus->GetCount(); ++i) {
        CJQWCommandBar* menu = m_pContextMenus->GetAt(i);
        CJQWControls* controls = menu ? menu->GetControls() : nullptr;
        if (!controls)
            continue;
        // Context menus have no built-in or customizable test: when only customized bars are
        // wanted, the comparison with the originals alone decides.
        const BOOL changed = !controls->GetOriginalControls() || !controls->Compare(controls->GetOriginalControls());
        if (!params.bSaveOnlyCustomized || changed)
            menu->CollectBarsForSave(counter, list, params);
    }
}

// ---- The menu bar: the menus of every document type too ----------------------------------------

void CJQWMenuBar::CollectBarsForSave(DWORD& counter, CJQWCommandBarList& list, const JQW_COMMANDBARS_EXCHANGE_PARAMS& params)
{
    // The base method returns silently for a bar already in the list, so without this test a
    // second visit would walk the menus of all document types again.
    if (list.Contains(this))
        return;
    CJQWToolBar::CollectBarsForSave(counter, list, params);
    for (const auto& [id, info] : m_pMDIMenus->GetMap()) {
        CJQWControls* controls = info->m_pControls;
        for (int i = 0; controls && i < controls->GetCount(); ++i)
            if (CJQWControl* control = controls->GetAt(i); !control->IsTemporary())
                control->CollectPopupBars(counter, list, params);
        // The same rule as for the bar's own controls: popups reached only through a menu's
        // originals are collected when the originals are to be saved.
        if (params.bSaveOriginalControls && controls && controls->GetOriginalControls()) {
            CJQWControls* originals = controls->GetOriginalControls();
            for (int i = 0; i < originals->GetCount(); ++i)
                if (CJQWControl* control = originals->GetAt(i); !control->IsTemporary())
                    control->CollectPopupBars(counter, list, params);
        }
    }
}

void CJQWMenuBar::ResolvePopupBars(const CJQWCommandBarList& loaded, std::vector<CJQWCommandBar*>& resolving)
{
    // The base links only the controls now shown in the bar. The menus of the other document types
    // live in their own collections, and their popups would keep bare ids without the loop below.
    CJQWToolBar::ResolvePopupBars(loaded, resolving);
    for (const auto& [id, info] : m_pMDIMenus->GetMap())
        for (int i = 0; info->m_pControls && i < info->m_pControls->GetCount(); ++i)
            if (auto* popup = dynamic_cast<CJQWControlPopup*>(info->m_pControls->GetAt(i)))
                popup->ResolvePopupBar(loaded, resolving);
}
