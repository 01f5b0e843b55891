#pragma once
// The fixture of the ribbon's desktop tests: a look chosen before each test, the test ribbon
// taken down after it.

#include "TestRibbon.h"

#include "platform/testkit/Desktop.h"
#include "toolkit/commandbars/PaintManager.h"

class RibbonTest : public testkit::DesktopTest {
protected:
    explicit RibbonTest(int theme = 2)
        : m_themeNumber(theme)
    {
    }
    void SetUp() override
    {
        testkit::DesktopTest::SetUp();
        SetGlobalPaintTheme(m_themeNumber)->RefreshMetrics();
    }
    void TearDown() override
    {
        m_test.Destroy();
        testkit::DesktopTest::TearDown();
    }

    CJQWRibbonBar* Ribbon() const { return m_test.ribbon; }

    TestRibbon m_test;

private:
    int m_themeNumber;
};
