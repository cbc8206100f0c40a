#include "platform/windows/webview2_extra_ca.hpp"

#include <optional>
#include <utility>

#include "platform/windows/extra_ca_trust.hpp"
#include "platform/windows/webview2_certificate_errors.hpp"
#include "platform/windows/webview2_com.hpp"

namespace zelvor::windows {
namespace {

// What the handler shares with the watch. The handler holds it by reference
// count, so a watch stopped in the middle of a call leaves it alive.
struct WatchState {
  std::shared_ptr<const ExtraCaTrust> trust;
  bool stopped = false;
};

HRESULT onServerCertificateErrorDetected(WatchState& state,
                                         ICoreWebView2ServerCertificateErrorDetectedEventArgs* args) {
  if (state.stopped || args == nullptr) return S_OK;
  return answerCertificateError(*state.trust, args);
}

class ExtraCaWatch final : public CertificateErrorWatch {
 public:
  explicit ExtraCaWatch(std::shared_ptr<const ExtraCaTrust> trust) : state_(std::make_shared<WatchState>()) {
    state_->trust = std::move(trust);
  }

  Result<void> start(ICoreWebView2* webview) override {
    auto webview14 = ComPtr<ICoreWebView2>::borrow(webview).as<ICoreWebView2_14>(IID_ICoreWebView2_14);
    if (!webview14) return fail("the web engine cannot check certificates against the extra CA: it is too old");
    auto token = addEventHandler(webview14.get(), &ICoreWebView2_14::add_ServerCertificateErrorDetected,
                                 IID_ICoreWebView2ServerCertificateErrorDetectedEventHandler, state_,
                                 &onServerCertificateErrorDetected, "check certificates against the extra CA");
    if (!token) return std::unexpected(token.error());
    token_ = *token;
    return {};
  }

  void stop(ICoreWebView2* webview) override {
    state_->stopped = true;
    if (!token_) return;
    if (auto webview14 = ComPtr<ICoreWebView2>::borrow(webview).as<ICoreWebView2_14>(IID_ICoreWebView2_14))
      webview14->remove_ServerCertificateErrorDetected(*token_);
    token_.reset();
  }

 private:
  std::shared_ptr<WatchState> state_;
  std::optional<EventRegistrationToken> token_;  // set once registered
};

}  // namespace

Result<std::unique_ptr<CertificateErrorWatch>> watchCertificateErrors(const std::string& caFile) {
  auto trust = ExtraCaTrust::fromFile(caFile);
  if (!trust) return std::unexpected(trust.error());
  return std::make_unique<ExtraCaWatch>(std::move(*trust));
}

}  // namespace zelvor::windows
