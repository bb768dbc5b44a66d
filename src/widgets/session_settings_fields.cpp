#include "widgets/session_settings_fields.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>

#include "core/sessions/session_settings.h"

namespace {

const QString kCustom = QStringLiteral("custom");
const QString kFolder = QStringLiteral("folder");

bool is_size(const QString& v) { return v.contains(u'x') && v != u"full" && v != u"fit"; }

}  // namespace

SessionSettingsFields::SessionSettingsFields(const ExtraFields& f, bool for_default_group, QWidget* parent)
    : QGroupBox(tr("连接设置"), parent), inherit_text_(for_default_group ? tr("客户端默认") : tr("继承分组")) {
    setObjectName(QStringLiteral("session_settings_box"));
    make_fields(f);
    lay_out();
    connect(display_, &QComboBox::currentIndexChanged, this, &SessionSettingsFields::show_typed_fields);
    connect(drives_, &QComboBox::currentIndexChanged, this, &SessionSettingsFields::show_typed_fields);
    show_typed_fields();
}

// Each setting as the fields hold it now; a size or folder of its own in
// the entry beside its choice.
void SessionSettingsFields::make_fields(const ExtraFields& f) {
    const QString on = QStringLiteral("1"), off = QStringLiteral("0");
    const QString display_now = f.value(extra_keys::kDisplay);
    const bool listed_size =
        QStringList{"1280x720", "1366x768", "1600x900", "1920x1080", "2560x1440"}.contains(display_now);
    display_ = add_choice("session_display_combobox",
                          {{tr("全屏幕"), "full"},
                           {tr("适应窗口"), "fit"},
                           {"1280x720", "1280x720"},
                           {"1366x768", "1366x768"},
                           {"1600x900", "1600x900"},
                           {"1920x1080", "1920x1080"},
                           {"2560x1440", "2560x1440"},
                           {tr("其他大小"), kCustom}},
                          is_size(display_now) && !listed_size ? kCustom : display_now);
    size_ = new QLineEdit(is_size(display_now) && !listed_size ? display_now : QString(), this);
    size_->setObjectName(QStringLiteral("session_size_entry"));
    size_->setPlaceholderText(tr("宽x高，如 1440x900"));
    multimon_ = add_choice("session_multimon_combobox", {{tr("使用所有显示器"), on}, {tr("只用一个"), off}},
                           f.value(extra_keys::kMultimon));
    scale_ = add_choice("session_scale_combobox", {{"100%", "100"}, {"125%", "125"}, {"150%", "150"}, {"200%", "200"}},
                        f.value(extra_keys::kScale));
    clipboard_ = add_choice("session_clipboard_combobox", {{tr("共享"), on}, {tr("不共享"), off}},
                            f.value(extra_keys::kClipboard));
    const QString drives_now = f.value(extra_keys::kDrives);
    const bool folder = !drives_now.isEmpty() && drives_now != u"none" && drives_now != u"all";
    drives_ = add_choice("session_drives_combobox",
                         {{tr("不连接"), "none"}, {tr("全部"), "all"}, {tr("一个文件夹"), kFolder}},
                         folder ? kFolder : drives_now);
    folder_ = new QLineEdit(folder ? drives_now : QString(), this);
    folder_->setObjectName(QStringLiteral("session_folder_entry"));
    folder_->setPlaceholderText(tr("文件夹的完整路径"));
    printers_ = add_choice("session_printers_combobox", {{tr("连接"), on}, {tr("不连接"), off}},
                           f.value(extra_keys::kPrinters));
    audio_ = add_choice("session_audio_combobox",
                        {{tr("在此计算机播放"), "here"}, {tr("在远程服务器播放"), "server"}, {tr("不播放"), "off"}},
                        f.value(extra_keys::kAudio));
    admin_ = add_choice("session_admin_combobox", {{tr("是"), on}, {tr("否"), off}}, f.value(extra_keys::kAdmin));
    colour_depth_ = add_choice("session_bpp_combobox",
                               {{tr("15 位"), "15"}, {tr("16 位"), "16"}, {tr("24 位"), "24"}, {tr("32 位"), "32"}},
                               f.value(extra_keys::kColourDepth));
    client_arguments_ = new QLineEdit(f.value(extra_keys::kClientArguments), this);
    client_arguments_->setObjectName(QStringLiteral("session_client_args_entry"));
    client_arguments_->setPlaceholderText(tr("仅 FreeRDP，如 /kbd-lang:0x0409"));
}

// Two settings a row, 其他参数 across the width below them.
void SessionSettingsFields::lay_out() {
    auto* grid = new QGridLayout(this);
    int row = 0, column = 0;
    auto add = [&](const QString& label_text, QWidget* field, QWidget* beside = nullptr) {
        auto* label = new QLabel(label_text, this);
        label->setBuddy(field);
        grid->addWidget(label, row, column * 3, Qt::AlignRight | Qt::AlignVCenter);
        grid->addWidget(field, row, column * 3 + 1);
        if (beside) grid->addWidget(beside, row, column * 3 + 2);
        if (++column == 2) {
            column = 0;
            ++row;
        }
    };
    add(tr("显示:"), display_, size_);
    add(tr("多显示器:"), multimon_);
    add(tr("缩放:"), scale_);
    add(tr("剪贴板:"), clipboard_);
    add(tr("本地磁盘:"), drives_, folder_);
    add(tr("打印机:"), printers_);
    add(tr("音频:"), audio_);
    add(tr("管理员会话:"), admin_);
    add(tr("颜色深度:"), colour_depth_);
    if (column != 0) ++row;
    auto* args_label = new QLabel(tr("其他参数:"), this);
    args_label->setBuddy(client_arguments_);
    grid->addWidget(args_label, row, 0, Qt::AlignRight | Qt::AlignVCenter);
    grid->addWidget(client_arguments_, row, 1, 1, 5);
}

// The first item leaves the setting to the group; the others carry the
// value as the fields keep it.
QComboBox* SessionSettingsFields::add_choice(const char* object_name,
                                             std::initializer_list<std::pair<QString, QString>> items,
                                             const QString& now) {
    auto* combo = new QComboBox(this);
    combo->setObjectName(QString::fromLatin1(object_name));
    combo->addItem(inherit_text_, QString());
    for (const auto& [text, value] : items) combo->addItem(text, value);
    // A value none of these (a hand edit) shows as left to the group.
    combo->setCurrentIndex(std::max(0, combo->findData(now)));
    return combo;
}

void SessionSettingsFields::show_typed_fields() {
    size_->setVisible(display_->currentData().toString() == kCustom);
    folder_->setVisible(drives_->currentData().toString() == kFolder);
}

void SessionSettingsFields::write_to(ExtraFields& f) const {
    sessions::set_session_settings(f, {});
    auto put = [&f](const QString& key, const QString& value) {
        if (!value.isEmpty()) f.insert(key, value);
    };
    const QString display = display_->currentData().toString();
    put(extra_keys::kDisplay, display == kCustom ? size_->text().trimmed().toLower() : display);
    put(extra_keys::kMultimon, multimon_->currentData().toString());
    put(extra_keys::kScale, scale_->currentData().toString());
    put(extra_keys::kClipboard, clipboard_->currentData().toString());
    const QString drives = drives_->currentData().toString();
    if (drives == kFolder)
        f.insert(extra_keys::kDrives,
                 folder_->text().trimmed().isEmpty() ? QStringLiteral(" ") : folder_->text().trimmed());
    else put(extra_keys::kDrives, drives);
    put(extra_keys::kPrinters, printers_->currentData().toString());
    put(extra_keys::kAudio, audio_->currentData().toString());
    put(extra_keys::kAdmin, admin_->currentData().toString());
    put(extra_keys::kColourDepth, colour_depth_->currentData().toString());
    put(extra_keys::kClientArguments, client_arguments_->text().simplified());
}
