// ActiveZoom and the window-menu helper, created by class identifier like a client does.
#include "loginfixture.h"
#include "login/activezoom.h"
#include "shared/com/create.h"
#include <QDialog>
#include <QScreen>
#include "platform/ui/twips.h"

using namespace quillon;
using logintest::LoginTest;

// centredFifth keeps a rectangle's centre and cuts its width and height to a fifth.
TEST(QuillonMisc, CentredFifth)
{
    // Read as left, top, right and bottom, the input is 500 by 300 around (350, 250); a fifth is
    // 100 by 60, so the result runs from 300 to 400 across and from 220 to 280 down.
    const WinRect r = centredFifth({100, 100, 600, 400});
    EXPECT_EQ(r, (WinRect{300, 220, 400, 280}));
    // An empty rectangle at the origin stays an empty rectangle there.
    EXPECT_EQ(centredFifth({0, 0, 0, 0}), (WinRect{0, 0, 0, 0}));
}

TEST_F(LoginTest, ZoomFromWindowWritesOriginBackAndCentres)
{
    auto zoom = com::make<ActiveZoomImpl>();
    QWidget origin;
    origin.setGeometry(100, 100, 500, 300);
    const WinRect frame = WinRect::of(origin.frameGeometry());
    QDialog form;
    form.resize(200, 100);
    int fromX = 0, fromY = 0, toX = -1, toY = -1;
    bool shownModally = false;
    // ZoomFrom shows the form modally, so only this callback ends it: it records whether the form
    // was up as a modal dialog, then hides it to end the loop.
    logintest::whenShown([&] {
        shownModally = form.isVisible() && form.isModal();
        form.hide();
    });
    // The out-parameters start at values ZoomFrom must overwrite: 0 for the from point, -1 for the
    // to point.
    static_cast<ActiveZoom*>(zoom.get())->ZoomFrom(&form, &origin, eZoomFromObject, &fromX, &fromY, &toX, &toY);
    // Returns only once the form has been hidden.
    EXPECT_TRUE(shownModally);
    EXPECT_FALSE(form.isVisible());
    const WinRect fifth = centredFifth(frame);
    // Exactly one zoom is recorded, from the centred fifth of the origin's frame to the form's
    // frame position.
    ASSERT_EQ(zooms.size(), 1);
    EXPECT_EQ(zooms[0].from, fifth.toQRect());
    EXPECT_EQ(zooms[0].to.topLeft(), form.frameGeometry().topLeft());
    // The from point is the fifth's centre in pixels times twips per pixel, so a fifth spanning
    // 300 to 400 gives 350 pixels before the conversion.
    EXPECT_EQ(fromX, ((fifth.left + fifth.right) / 2) * twipsPerPixelX());
    EXPECT_EQ(fromY, ((fifth.top + fifth.bottom) / 2) * twipsPerPixelY());
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    // The to point is the screen's centre in twips, and the form's frame is centred on the screen
    // within one pixel of rounding.
    EXPECT_EQ(toX, ui::screenWidthTwips() / 2);
    EXPECT_EQ(toY, ui::screenHeightTwips() / 2);
    EXPECT_LE(std::abs(form.frameGeometry().center().x() - screen.width() / 2), 1);
}

TEST_F(LoginTest, ZoomFromOmittedTargetCentresOnTopLeftCornerAndShowsOnTheScreen)
{
    auto zoom = com::make<ActiveZoomImpl>();
    QDialog form;
    form.resize(200, 100);
    logintest::whenShown([&] { form.hide(); });
    // With no origin and eZoomFromPoint, the rest left to their defaults, the zoom starts from a 1
    // by 1 rectangle at the screen's top-left corner.
    static_cast<ActiveZoom*>(zoom.get())->ZoomFrom(&form, nullptr, eZoomFromPoint);
    // centred on the corner, then shown where its buttons can be reached
    ASSERT_EQ(zooms.size(), 1);
    // The zoom ends on a rectangle centred on (0, 0) within two pixels, yet the form itself is
    // then placed at the top-left of the available screen area.
    EXPECT_LE(zooms[0].to.center().manhattanLength(), 2);
    EXPECT_EQ(form.frameGeometry().topLeft(), QGuiApplication::primaryScreen()->availableGeometry().topLeft());
    EXPECT_EQ(zooms[0].from, QRect(0, 0, 1, 1));
    // Errors of the work are ignored: nothing to zoom is no failure.
    static_cast<ActiveZoom*>(zoom.get())->ZoomFrom(nullptr);
    static_cast<ActiveZoom*>(zoom.get())->ZoomTo(nullptr);
    static_cast<ActiveZoom*>(zoom.get())->RemoveMenus(nullptr, eMenuClose);
}

TEST_F(LoginTest, ZoomToTargetWindowLeavesWindowAsItWas)
{
    auto zoom = com::make<ActiveZoomImpl>();
    QWidget w, target;
    w.setGeometry(50, 60, 300, 200);
    target.setGeometry(400, 400, 100, 50);
    const QRect before = w.frameGeometry();
    // ZoomTo records a zoom from w's own frame to a centred fifth of target's frame; w's geometry
    // is left as it was and, never having been shown, it stays hidden.
    static_cast<ActiveZoom*>(zoom.get())->ZoomTo(&w, eZoomFromObject, &target);
    ASSERT_EQ(zooms.size(), 1);
    EXPECT_EQ(zooms[0].from, before);
    EXPECT_EQ(zooms[0].to, centredFifth(WinRect::of(target.frameGeometry())).toQRect());
    EXPECT_EQ(w.frameGeometry(), before);
    EXPECT_FALSE(w.isVisible());
}

TEST(QuillonMisc, RemoveMenusTakesCloseButKeepsTheOthers)
{
    QWidget w;
    w.show();
    // Removing close together with eMenuSeperator drops only the close button hint; the minimize
    // and maximize hints stay.
    pRemoveMenus(&w, eMenuClose | eMenuSeperator);
    EXPECT_TRUE(w.isVisible());
    EXPECT_FALSE(w.windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_TRUE(w.windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_TRUE(w.windowFlags() & Qt::WindowMaximizeButtonHint);
    // The program may still close the window.
    EXPECT_TRUE(w.close());
    EXPECT_FALSE(w.isVisible());

    QWidget v;
    pRemoveMenus(&v, eMenuMaximize | eMenuMinimize);
    EXPECT_TRUE(v.windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_FALSE(v.windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
    // No sizing: the window keeps its size.
    v.resize(120, 80);
    pRemoveMenus(&v, eMenuSize);
    // eMenuSize pins the minimum and maximum to the size the window has at the call, here 120 by
    // 80.
    EXPECT_EQ(v.minimumSize(), QSize(120, 80));
    EXPECT_EQ(v.maximumSize(), QSize(120, 80));
}

TEST(QuillonComponents, CreatableByClassIdentifier)
{
    testutil::ProgramFolder folder;
    folder.registerComponents();
    auto info = com::createObject<UserInfo>(UserInfo::clsid());
    ASSERT_TRUE(info);
    EXPECT_EQ(info->State(), eLogOff);
    // The built-in host answers until a program binds its own.
    EXPECT_EQ(info->LogIn(QStringLiteral("Tavin"), QStringLiteral("Tavin"), eLogInNoPrompt), eValidatePassed);
    EXPECT_EQ(info->State(), eLogOn);
    EXPECT_TRUE(com::createObject<ActiveZoom>(ActiveZoom::clsid()));
    // The built-in account's name and password are matched with regard to letter case.
    auto basis = com::createObject<iEXBasis>(iEXBasis::clsid());
    // A lower-case name is an unknown user, while the right name with a lower-case password is a
    // refused password.
    EXPECT_EQ(basis->Validate(QStringLiteral("tavin"), QStringLiteral("Tavin")), eUserNotExist);
    EXPECT_EQ(basis->Validate(QStringLiteral("Tavin"), QStringLiteral("tavin")), ePasswordDenied);
    // Raised errors cross the library's boundary with number and source.
    try {
        // LogOut raises nothing; ChangePassword after it raises error 2024 through componentError,
        // and FAIL is reached only when neither throws.
        info->LogOut();
        info->ChangePassword();
        FAIL() << "no error";
    } catch (const vb::Error& e) {
        EXPECT_EQ(e.number(), vb::componentError(2024));
        EXPECT_EQ(e.description(), QStringLiteral("要修改密码，请先登录系统。"));
    }
}
