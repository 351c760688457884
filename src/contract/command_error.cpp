/*
 * Gives each error kind its Persian message; the update, settings and notification failures append
 * their detail.
 */
#include "contract/command_error.h"

namespace quellon::contract {

std::string CommandError::message() const {
  switch (kind_) {
    case Kind::InvalidUrl:
      return "نشانی نامعتبر است";
    case Kind::UnsupportedUrl:
      return "این نوع نشانی پشتیبانی نمی\u200Cشود";
    case Kind::OpenUrlFailed:
      return "باز کردن نشانی ممکن نشد";
    case Kind::UpdateFailed:
      return "بررسی یا نصب به\u200Cروزرسانی ممکن نشد: " + detail_;
    case Kind::InvalidNotification:
      return "اعلان نامعتبر است";
    case Kind::SettingsSave:
      return "ذخیره تنظیمات ممکن نشد: " + detail_;
    case Kind::NotificationFailed:
      return "نمایش اعلان ممکن نشد: " + detail_;
  }
  // Reached only by a value outside the enumeration; having no default label lets the compiler
  // warn about an unhandled kind.
  return {};
}

}  // namespace quellon::contract
