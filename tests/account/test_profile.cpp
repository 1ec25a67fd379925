/*
 * Fills in the profile form, presses its buttons and checks the JSON sent, the toasts and the
 * session held by Api::I(). Profile saves and password changes both post to /me and differ only in
 * their body keys, so a test reads the last request to tell which was sent. The form takes its
 * values from the user when it opens, so a test that needs another user sets one before
 * constructing the pane. Scripted answers replace the demo backend where a delay or an unusual
 * reply is needed. A successful save closes the page, while a password change leaves it open
 * unless the session ends.
 */
#include "account/profile.h"

#include "core/api.h"
#include "demo/demo.h"
#include "support/api_support.h"
#include "support/demo_screen.h"
#include "support/pane.h"
#include "support/ui_support.h"
#include "ui/elided_label.h"
#include "ui/fields.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

#include <memory>

namespace {

using bvtest::child;
using bvtest::obj;
using bvtest::tap;
using dev::Request;
using dev::Response;

// A body that is not a JSON object comes back as an empty object, so a comparison with the
// expected keys fails instead of crashing.
QJsonObject bodyOf(const Request& r) {
    return QJsonDocument::fromJson(r.body).object();
}

}  // namespace

// The tests compare pane.toasts as a whole list, so an extra toast fails them just as a wrong one
// does.
class TestProfile : public bvtest::DemoScreenTest {
    Q_OBJECT

    using ProfilePane = bvtest::PagePane<ProfilePage>;

    QString demoPassword() const { return dev::demoPassword(); }

private Q_SLOTS:

    void filledFromTheUser() {
        ProfilePane pane;
        QCOMPARE(pane.page->nicknameField()->text(), QString("演示用户"));
        QCOMPARE(pane.page->bioField()->text(), QString("喜欢折腾开源软件"));
        QCOMPARE(pane.page->oldPasswordField()->text(), QString());
        QVERIFY(pane.page->oldPasswordField()->isObscured());
        QVERIFY(pane.page->newPasswordField()->isObscured());
        QCOMPARE(pane.page->newPasswordField()->helperWidget()->text(),
                 QString("至少 8 位，修改后其他设备会退出登录"));
        QCOMPARE(child<ElidedLabel>(pane.page, "profileNote")->text(),
                 QString("头像使用 Gravatar，和邮箱 demo@example.com 绑定"));
        // Later changes of the user do not refill what is being edited.
        apitest::await(Api::I().setUser(obj("{'name':'别的名字','bio':'别的简介'}")));
        QCOMPARE(pane.page->nicknameField()->text(), QString("演示用户"));
    }

    // Without an email the address in the sentence becomes empty, and the spaces on either side of
    // it stay, which gives two in a row.
    void noEmailLeavesTwoBlanks() {
        apitest::await(Api::I().setUser(obj("{'name':'无邮箱'}")));
        ProfilePane pane;
        QCOMPARE(child<ElidedLabel>(pane.page, "profileNote")->text(),
                 QString("头像使用 Gravatar，和邮箱  绑定"));
    }

    void inputLimits() {
        ProfilePane pane;
        // The field is emptied first so that the prefilled name takes up none of the limit. The
        // text then goes in through the line edit, as typing would: of 40 characters 30 stay.
        pane.page->nicknameField()->setText(QString());
        pane.page->nicknameField()->lineEdit()->insert(QString(40, u'名'));
        QCOMPARE(pane.page->nicknameField()->text().size(), 30);
        QCOMPARE(pane.page->bioField()->shape().minLines, 3);
        QCOMPARE(pane.page->bioField()->shape().maxLines, 5);
    }

    // What is sent, and what the demo backend makes of it.
    void saving_data() {
        QTest::addColumn<QString>("nickname");
        QTest::addColumn<QString>("bio");
        QTest::addColumn<QString>("sentNickname");
        QTest::addColumn<QString>("sentBio");
        QTest::addColumn<QString>("toast");
        QTest::addColumn<bool>("saved");
        // Trimming takes line breaks as well as spaces, at both ends.
        QTest::newRow("trimmed") << "  小林  "
                                 << "\n 爱折腾 \n"
                                 << "小林"
                                 << "爱折腾"
                                 << "已保存" << true;
        // A nickname of blanks is trimmed to nothing and still sent; the page then shows the
        // refusal. An empty bio, in the next row, is accepted.
        QTest::newRow("empty nickname") << "   "
                                        << "简介"
                                        << ""
                                        << "简介"
                                        << "昵称不能为空" << false;
        QTest::newRow("empty bio") << "小林"
                                   << ""
                                   << "小林"
                                   << ""
                                   << "已保存" << true;
        // 201 characters is one over the limit. The page sends the bio in full and does not
        // shorten it.
        QTest::newRow("bio too long") << "小林" << QString(201, u'字') << "小林" << QString(201, u'字')
                                      << "个人简介最多 200 个字" << false;
    }
    void saving() {
        QFETCH(QString, nickname);
        QFETCH(QString, bio);
        QFETCH(QString, sentNickname);
        QFETCH(QString, sentBio);
        QFETCH(QString, toast);
        QFETCH(bool, saved);
        ProfilePane pane;
        pane.page->nicknameField()->setText(nickname);
        pane.page->bioField()->setText(bio);
        tap(pane.page->saveButton());
        // The toast appears after the answer, so once it is there the request is in the server's
        // log.
        QTRY_COMPARE(pane.toasts, QStringList{toast});
        // The path is a pattern, and the anchors keep out longer paths that merely contain /me.
        const auto sent = server().last("POST", "^/me$");
        QVERIFY(sent);
        QCOMPARE(bodyOf(*sent), (QJsonObject{{"nickname", sentNickname}, {"bio", sentBio}}));
        if (saved) {
            QTRY_VERIFY(!pane.open());
            QCOMPARE(Api::I().me.value()->value("name").toString(), sentNickname);
            QCOMPARE(Api::I().user()->value("bio").toString(), sentBio);
            // The stored user is searched as plain text, so the nickname has to be saved as
            // readable characters and not as escapes.
            QVERIFY(Api::I().prefs().getString("bv_user").contains(sentNickname));
        } else {
            QVERIFY(pane.open());
            // A refused save leaves the field as typed, not as sent: the three blanks are still
            // there although the request carried an empty string.
            QCOMPARE(pane.page->nicknameField()->text(), nickname);
            QCOMPARE(Api::I().me.value()->value("name").toString(), QString("演示用户"));
        }
        // After a successful save the page may already be destroyed, so the pointer is tested
        // before saving() is called.
        QVERIFY(!pane.page || !pane.page->saving());
    }

    void enterSendsTheForm() {
        ProfilePane pane;
        pane.page->nicknameField()->setText("回车保存");
        QTest::keyClick(pane.page->nicknameField()->lineEdit(), Qt::Key_Return);
        QTRY_COMPARE(pane.toasts, QStringList{"已保存"});
        ProfilePane again;
        // Return in the old password field does not submit. The count stays at 1, which is the
        // nickname save from the first pane.
        again.page->oldPasswordField()->setText("不对的密码");
        QTest::keyClick(again.page->oldPasswordField()->lineEdit(), Qt::Key_Return);
        QCOMPARE(server().count("POST", "^/me$"), 1);
        again.page->newPasswordField()->setText("abcdefgh1");
        // Return in the last password field does submit, and the wrong old password brings the
        // refusal.
        QTest::keyClick(again.page->newPasswordField()->lineEdit(), Qt::Key_Return);
        QTRY_COMPARE(again.toasts, QStringList{"原密码不正确"});
    }

    void saveIgnoresRepeatPresses() {
        ProfilePane pane;
        // The 300 ms delay keeps the first save unanswered while the button is tapped again.
        server().script("POST", "^/me$", Response::json(obj("{'id':1,'name':'慢慢来'}")).withDelay(300));
        tap(pane.page->saveButton());
        // saving() is already true when the tap returns, before any answer, and this state makes
        // the next two taps do nothing.
        QVERIFY(pane.page->saving());
        tap(pane.page->saveButton());
        tap(pane.page->saveButton());
        QTRY_VERIFY(!pane.open());
        QCOMPARE(server().count("POST", "^/me$"), 1);
    }

    void saveAnswerNotAMap() {
        ProfilePane pane;
        // The answer is valid JSON with a success status but an array, not an object. The page
        // must treat it as a failure: it stays open and the current user is not overwritten.
        server().script("POST", "^/me$", Response::json(QJsonArray{1, 2}));
        tap(pane.page->saveButton());
        QTRY_COMPARE(pane.toasts, QStringList{"服务器的回答有误，请稍后再试"});
        QVERIFY(pane.open());
        QCOMPARE(Api::I().me.value()->value("name").toString(), QString("演示用户"));
    }

    void passwordChanged() {
        ProfilePane pane;
        const QString before = Api::I().token();
        // The blanks at both ends are part of the password. Unlike the nickname and bio it must go
        // out untrimmed, or the user could not sign in with what was typed.
        const QString fresh = QStringLiteral(" new pass 9 ");
        pane.page->oldPasswordField()->setText(demoPassword());
        pane.page->newPasswordField()->setText(fresh);
        tap(pane.page->passwordButton());
        QTRY_COMPARE(pane.toasts, QStringList{"密码已修改"});
        const auto sent = server().last("POST", "^/me$");
        // The body holds the two password keys and nothing else, so unsaved edits of the nickname
        // or bio are not sent along.
        QCOMPARE(bodyOf(*sent), (QJsonObject{{"old_password", demoPassword()}, {"new_password", fresh}}));
        // Signed in on this device with the new token; both fields emptied.
        QVERIFY(Api::I().loggedIn());
        QVERIFY(Api::I().token() != before);
        QCOMPARE(Api::I().me.value()->value("name").toString(), QString("演示用户"));
        QCOMPARE(pane.page->oldPasswordField()->text(), QString());
        QCOMPARE(pane.page->newPasswordField()->text(), QString());
        QVERIFY(pane.open());
        // The backend took the untrimmed password, and the old token no longer works.
        dev::DemoState* st = server().demo();
        const auto user = st->findUser(dev::kDemoUser);
        QVERIFY(st->checkPassword(user->id, fresh));
        // userOf finds the user from a request's headers, so a bare request with only the old
        // token shows whether that token still belongs to anyone.
        dev::Request old;
        old.headers.append({"X-BV-Token", before});
        QVERIFY(!st->userOf(old));
    }

    void passwordRefused_data() {
        QTest::addColumn<QString>("oldPassword");
        QTest::addColumn<QString>("newPassword");
        QTest::addColumn<QString>("toast");
        QTest::newRow("wrong old password") << "不对的密码"
                                            << "abcdefgh1"
                                            << "原密码不正确";
        QTest::newRow("empty fields") << ""
                                      << ""
                                      << "请填写原密码和新密码";
    }
    void passwordRefused() {
        QFETCH(QString, oldPassword);
        QFETCH(QString, newPassword);
        QFETCH(QString, toast);
        ProfilePane pane;
        const QString before = Api::I().token();
        pane.page->oldPasswordField()->setText(oldPassword);
        pane.page->newPasswordField()->setText(newPassword);
        tap(pane.page->passwordButton());
        QTRY_COMPARE(pane.toasts, QStringList{toast});
        // A refusal must not touch the session: the token stays the same, and both fields keep
        // their text for another try.
        QCOMPARE(Api::I().token(), before);
        QCOMPARE(pane.page->oldPasswordField()->text(), oldPassword);
        QCOMPARE(pane.page->newPasswordField()->text(), newPassword);
        // The busy state has to end after a refusal too, or the button would ignore the next
        // press.
        QVERIFY(!pane.page->changingPassword());
    }

    // A change the backend took but answered without a new token leaves this device with a
    // token that no longer works: it signs out and says so.
    void passwordAnswerWithoutToken() {
        ProfilePane pane;
        server().script("POST", "^/me$", Response::json(obj("{'ok':true}")));
        // The scripted answer replaces the backend's password check, so any text will do here.
        pane.page->oldPasswordField()->setText("a");
        pane.page->newPasswordField()->setText("b");
        tap(pane.page->passwordButton());
        QTRY_COMPARE(pane.toasts, QStringList{"密码已修改，请用新密码重新登录"});
        // The sign-out is finished by the time the toast shows, so it is checked at once, while
        // the closing of the page is waited for.
        QVERIFY(!Api::I().loggedIn());
        QTRY_VERIFY(!pane.open());
    }

    // The new token is taken even when the answer has no user in it. The user already held must
    // stay, and must not be replaced by an empty one.
    void passwordAnswerWithoutUserKeepsTheUser() {
        ProfilePane pane;
        server().script("POST", "^/me$", Response::json(obj("{'token':'fresh-token'}")));
        pane.page->oldPasswordField()->setText("a");
        pane.page->newPasswordField()->setText("b");
        tap(pane.page->passwordButton());
        QTRY_COMPARE(pane.toasts, QStringList{"密码已修改"});
        QCOMPARE(Api::I().token(), QString("fresh-token"));
        QCOMPARE(Api::I().me.value()->value("name").toString(), QString("演示用户"));
    }

    void passwordIgnoresRepeatPresses() {
        ProfilePane pane;
        server().script("POST", "^/me$", Response::error(403, "原密码不正确").withDelay(300));
        // Both fields are empty here and a request still goes out, so the page leaves the check
        // for missing passwords to the backend.
        tap(pane.page->passwordButton());
        QVERIFY(pane.page->changingPassword());
        tap(pane.page->passwordButton());
        QTRY_COMPARE(pane.toasts, QStringList{"原密码不正确"});
        QCOMPARE(server().count("POST", "^/me$"), 1);
        // The refusal has ended the busy state, so this press sends again and the count goes from
        // 1 to 2.
        tap(pane.page->passwordButton());
        QTRY_COMPARE(server().count("POST", "^/me$"), 2);
    }
};

QTEST_MAIN(TestProfile)
#include "test_profile.moc"
