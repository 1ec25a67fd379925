/*
 * Shows one of two fixed legal texts as a selectable document inside a scrolled page, and supplies
 * the scrolled column for such pages. LegalPage picks the text with its flag and hands it to a
 * DocumentView, which makes itself exactly as tall as its wrapped text, so scrolling is left to
 * the surrounding area. Each change of width therefore leads to a new measurement. openLegal()
 * pushes the page on the navigator found from a widget and passes on the result.
 */
#include "about/legal.h"

#include "core/theme.h"
#include "ui/copy_menu.h"
#include "ui/navigator.h"
#include "ui/ui.h"

#include <QAbstractTextDocumentLayout>
#include <QPainter>
#include <QScrollArea>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QVBoxLayout>

namespace {

constexpr double kTextPx = 14.5;
constexpr double kLineHeight = 1.8;
constexpr int kSideMargin = 20;
constexpr int kBottomSpace = 40;

// The raw string starts and ends with a line break, which document() trims. Each remaining line
// becomes a paragraph of its own, and the blank ones give the spacing. The text is decoded as
// UTF-8, so the literal must be compiled as UTF-8.
const char* const kTerms = R"(
欢迎使用「Brivane开源集」（以下简称“本应用”）。本应用由Brivane开源集团队（以下简称“我们”）运营，为你提供开源软件的信息介绍、下载指引、社区交流和AI找软件等服务。请在使用前仔细阅读本协议；你开始使用本应用，即表示同意本协议的全部内容。

一、账号

1. 你可以通过微信授权登录，也可以注册账号并用账号密码登录。请妥善保管你的账号和密码，不要告诉他人；因你自己保管不当造成的损失，由你自行承担。

2. 你可以随时在“我的 → 设置 → 注销账号”中注销账号。注销后，账号及其相关数据将被永久删除，无法恢复。

二、内容与行为规范

1. 本应用收录的软件来自开源社区，版权归各自的作者所有。我们只做介绍和下载指引，不对软件本身主张任何权利。

2. 你在社区发布的话题、评论和图片必须遵守法律法规，不得发布违法、侵权、色情、赌博、诈骗的内容，不得传播恶意软件、破解工具或外挂。对这类内容，我们有权删除，并视情况限制或封禁相关账号。

3. 本应用中由AI生成的软件介绍、翻译和推荐仅供参考，可能存在错误，请以项目官方发布的信息为准。

三、免责声明

本应用列出的第三方软件由其作者开发和发布。安装前请你自行判断软件的安全性和是否适合自己的需要。对第三方软件造成的问题，我们不承担责任，但会认真对待你的反馈，尽力提供帮助。

四、会员与支持

开通会员和打赏支持完全出于自愿。虚拟服务一经开通，无正当理由不予退款，法律另有规定的除外。

五、协议变更

我们可能会根据需要修改本协议，修改后的协议会在本应用内公布。协议变更后你继续使用本应用，即表示你同意变更后的协议。

如果你对本协议有任何疑问，请通过“我的 → 意见反馈”联系我们。
)";

const char* const kPrivacy = R"(
我们非常重视你的个人信息保护。本政策说明「Brivane开源集」如何收集、使用、保存和保护你的信息，以及你享有的权利。

一、我们收集的信息

1. 账号信息：使用微信登录时，经你授权，我们会获取你的微信昵称、头像和 openid / unionid；注册账号时，我们会收集你填写的用户名、昵称、邮箱和密码，密码在服务器上加密保存。登录凭证保存在系统的凭据管理中；系统没有凭据管理时，保存在只有你的系统账号才能读取的本机文件中。

2. 你主动提供的内容：你发布的话题、评论、图片，你的收藏、提交的项目和意见反馈。

3. 设备与使用信息：一个随机生成的设备标识（一串32位的随机字符，仅在同步数据时发送，用于统计在线人数，不关联手机号，也不读取任何硬件标识）；登录时发送的设备类型（用于管理已登录的设备）；应用的版本号（用于判断是否有新版本）。

4. 保存在本机的信息：你的登录状态和账号资料、浏览记录、搜索记录、下载记录、AI对话记录、收藏夹分组和各项设置保存在本机的偏好设置文件中；从服务器加载过的内容缓存在本机的数据库文件“brivstore.db”中，以便离线时也能浏览。这些信息只保存在你的设备上，不会上传。你下载的文件保存在你选择的下载目录里。

二、信息的使用

我们使用上述信息来提供登录、收藏、社区、消息通知和AI找软件等功能；统计在线人数、改进产品；处理举报和应对安全风险。我们绝不出售你的个人信息。

三、第三方服务

1. 微信开放平台（腾讯）：用于微信登录和分享。

2. AI服务（如 DeepSeek 等）：你在AI对话中输入的内容会经我们的服务器发送给AI服务商以生成回答，请不要输入身份证号、手机号、密码等敏感个人信息。

3. GitHub：本应用会匿名访问 GitHub 的公开接口，获取开源项目的信息和发布文件，不附带你的账号或其他个人信息；GitHub 能看到的只是普通网络请求的信息（例如IP地址）。

4. 支付服务“虎皮椒”：用于开通会员和打赏支持。支付在支付页面中完成，我们不保存你的支付账号信息。

四、权限说明

1. 网络访问：用于加载软件信息、社区内容和下载文件。

2. 安装应用：应用内更新或你选择安装下载的软件时，本应用会在你确认后启动安装程序。

3. 存储与相册：仅在你点击保存时，才把分享卡片图片保存到你的图片文件夹。

五、你的权利

你可以修改昵称和个人简介，删除自己发布的内容，在设置中清除本机缓存，也可以在“我的 → 设置 → 注销账号”中注销账号；注销后，你的账号及个人数据将被删除。

六、信息存储与安全

你的信息保存在中华人民共和国境内的服务器上，并通过 HTTPS 加密传输。注销账号或停止服务时，我们会删除你的个人信息或对其进行匿名化处理。

七、未成年人

未满14周岁的未成年人，请在监护人同意和指导下使用本应用。

八、联系我们

如果你对本政策有任何疑问，请通过“我的 → 意见反馈”或Brivane开源集官网联系我们。
)";

// Read-only text that can be selected and copied; as tall as its document, so the page
// scrolls instead of the text.
class DocumentView : public QTextEdit {
public:
    explicit DocumentView(const QString& text, QWidget* parent = nullptr) : QTextEdit(parent) {
        setObjectName(QStringLiteral("legalText"));
        setReadOnly(true);
        setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        setFrameShape(QFrame::NoFrame);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // With the height fitted to the text there is nothing to scroll here, and a bar would
        // narrow the viewport and change the wrapping that the height is computed from.
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        viewport()->setAutoFillBackground(false);
        setStyleSheet(QStringLiteral("QTextEdit{background:transparent;}"));
        document()->setDocumentMargin(0);
        document()->setDefaultFont(ui::font(kTextPx, 400));
        // The text goes in before the line height is set, because the block format is merged into
        // the paragraphs that exist at that moment. The selection covers the whole document so
        // that every paragraph gets it.
        setPlainText(text);
        QTextCursor cursor(document());
        cursor.select(QTextCursor::Document);
        QTextBlockFormat format;
        // Line boxes of 1.8 × the text size, as the line height is meant.
        format.setLineHeight(kTextPx * kLineHeight, QTextBlockFormat::FixedHeight);
        cursor.mergeBlockFormat(format);
        applyInk();
    }

protected:
    void resizeEvent(QResizeEvent* e) override {
        QTextEdit::resizeEvent(e);
        fitHeight();
    }
    void paintEvent(QPaintEvent* e) override {
        // The palette is read when painting, so a theme change recolours the text.
        applyInk();
        QTextEdit::paintEvent(e);
    }

private:
    // Returns early when the colour already matches. This runs in each paint, and setting the
    // palette asks for another paint, so without the check the view would keep repainting itself.
    void applyInk() {
        QPalette pal = palette();
        if (pal.color(QPalette::Text) == C::ink) return;
        pal.setColor(QPalette::Text, C::ink);
        pal.setColor(QPalette::Base, Qt::transparent);
        setPalette(pal);
    }
    // Wraps the text to the current width and rounds the height up, so the last line is not cut:
    // 11 lines of 26.1 px make 287.1, hence 288. Setting the height causes another resize event,
    // but at the same width the result is equal and the comparison ends the cycle.
    void fitHeight() {
        document()->setTextWidth(viewport()->width());
        const int h = int(std::ceil(document()->size().height()));
        if (h != height()) setFixedHeight(h);
    }
};

// The scrolled column on the page background.
class PageBody : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), C::bg);
    }
};

}  // namespace

// The page must not have a layout yet, as this installs one. The returned column lies inside the
// scroll area, follows the viewport's width and is owned by its body, so callers just add to it.
QVBoxLayout* readingColumn(QWidget* page, const QString& scrollName) {
    auto* outer = new QVBoxLayout(page);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea;
    scroll->setObjectName(scrollName);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setStyleSheet(QStringLiteral("QScrollArea{background:transparent;}"));
    scroll->viewport()->setAutoFillBackground(false);
    auto* body = new PageBody;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // The body has its layout before it is handed over, as QScrollArea requires; the scroll area
    // then owns it.
    scroll->setWidget(body);
    outer->addWidget(scroll);
    return column;
}

QString LegalPage::document(bool terms) {
    return QString::fromUtf8(terms ? kTerms : kPrivacy).trimmed();
}

LegalPage::LegalPage(bool terms, QWidget* parent) : QWidget(parent), _terms(terms) {
    setObjectName(QStringLiteral("legalPage"));
    QVBoxLayout* column = readingColumn(this, QStringLiteral("legalScroll"));
    _bar = new TopBar({.title = title(), .actions = {}, .back = true});
    column->addWidget(_bar);
    _text = new DocumentView(document(terms));
    bvTextMenu(_text);
    auto* textRow = new QVBoxLayout;
    textRow->setContentsMargins(kSideMargin, 4, kSideMargin, kBottomSpace);
    textRow->addWidget(_text);
    column->addLayout(textRow);
    column->addStretch(1);
}

QString LegalPage::title() const {
    return _terms ? QStringLiteral("用户协议") : QStringLiteral("隐私政策");
}

void LegalPage::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), C::bg);
}

// Without a navigator around the context it finishes at once with an invalid QVariant and no page
// is created. The context is used only before the first wait, so it may be deleted while the page
// is open.
QCoro::Task<QVariant> openLegal(QWidget* context, bool terms) {
    Navigator* nav = Navigator::of(context);
    if (!nav) co_return QVariant();
    // Awaited apart.
    QCoro::Task<QVariant> pushed = nav->push(new LegalPage(terms), slide());
    co_return co_await std::move(pushed);
}
