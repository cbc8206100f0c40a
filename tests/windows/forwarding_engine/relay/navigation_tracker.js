// The top document's navigations as the client's engine reports them: one
// start before the request (again for each redirect), one completion with
// success or the failure, nothing for a change of fragment. Fed with the
// engine's page and network events of the view's top-level session.
"use strict";

const { ERROR_STATUS, errorStatusOf } = require("./web_status.js");

// An error the engine reported without showing its error page: the
// completion follows after this long if no commit came.
const FAILURE_WITHOUT_COMMIT_MS = 2000;
// How long a click or key press lets the page's own navigations count as
// the user's: the engine's transient user activation lasts as long.
const USER_ACTIVATION_MS = 5000;

class NavigationTracker {
  // emit(event, params); mainFrameId: the top document's frame.
  constructor(mainFrameId, emit) {
    this.mainFrameId = mainFrameId;
    this.emit = emit;
    this.nextId = 1;
    this.current = null;
    this.requestedByHost = false;
    this.lastUserAction = -Infinity;
  }

  // The host sent a click or key press to the page.
  userActed() {
    this.lastUserAction = Date.now();
  }

  // The host asked for the next navigation (Navigate): user initiated, as
  // the runtime counts its own API's navigations.
  hostNavigating() {
    this.requestedByHost = true;
  }

  hostNavigateAnswered() {
    this.requestedByHost = false;
  }

  // A certificate error the host answered for this address: a failure of
  // the navigation to it is that certificate's failure.
  certificateRefused(url, errorType) {
    if (this.current && !this.current.completed && this.current.url === url) this.current.certificateError = errorType;
  }

  started({ frameId, url, loaderId, navigationType }) {
    if (frameId !== this.mainFrameId) return;
    if (navigationType === "sameDocument" || navigationType === "historySameDocument") return;
    if (this.current && !this.current.completed) this.complete(this.current, false, ERROR_STATUS.OPERATION_CANCELED);
    const isUserInitiated = this.requestedByHost || Date.now() - this.lastUserAction < USER_ACTIVATION_MS;
    this.requestedByHost = false;
    this.current = { id: this.nextId++, loaderId, url, status: 0, committed: false, completed: false };
    this.emit("navigationStarting", {
      navigationId: this.current.id,
      uri: url,
      isUserInitiated,
      isRedirected: false,
    });
  }

  requestWillBeSent({ loaderId, frameId, type, request, redirectResponse }) {
    const nav = this.current;
    if (!nav || nav.completed || type !== "Document" || frameId !== this.mainFrameId || loaderId !== nav.loaderId)
      return;
    if (!redirectResponse) return;
    nav.url = request.url;
    this.emit("navigationStarting", {
      navigationId: nav.id,
      uri: request.url,
      isUserInitiated: false,
      isRedirected: true,
    });
  }

  responseReceived({ loaderId, frameId, type, response }) {
    const nav = this.current;
    if (!nav || type !== "Document" || frameId !== this.mainFrameId || loaderId !== nav.loaderId) return;
    nav.status = response.status;
  }

  loadingFailed({ requestId, errorText, canceled }) {
    const nav = this.current;
    // A document request's id is its navigation's loader id.
    if (!nav || nav.completed || requestId !== nav.loaderId) return;
    nav.netError = errorText;
    if (canceled || errorText === "net::ERR_ABORTED") {
      if (!nav.committed)
        this.complete(nav, false, nav.certificateError ? this.failureStatus(nav) : ERROR_STATUS.OPERATION_CANCELED);
      return;
    }
    nav.failureTimer = setTimeout(() => {
      if (!nav.completed) this.complete(nav, false, this.failureStatus(nav));
    }, FAILURE_WITHOUT_COMMIT_MS);
  }

  frameNavigated({ frame, type }) {
    const nav = this.current;
    if (frame.id !== this.mainFrameId || !nav || nav.completed || frame.loaderId !== nav.loaderId) return;
    if (frame.unreachableUrl) {
      this.complete(nav, false, this.failureStatus(nav));
      return;
    }
    nav.committed = true;
    // A document from the back-forward cache fires no load event.
    if (type === "BackForwardCacheRestore") this.loaded();
  }

  loaded() {
    const nav = this.current;
    if (!nav || nav.completed || !nav.committed) return;
    // Documented: a 4xx answer counts as a failed navigation; 5xx alike.
    if (nav.status >= 400) this.complete(nav, false, ERROR_STATUS.UNKNOWN);
    else this.complete(nav, true, ERROR_STATUS.UNKNOWN);
  }

  failureStatus(nav) {
    if (nav.certificateError) return errorStatusOf(nav.certificateError);
    return errorStatusOf(nav.netError);
  }

  complete(nav, isSuccess, webErrorStatus) {
    nav.completed = true;
    clearTimeout(nav.failureTimer);
    this.emit("navigationCompleted", {
      navigationId: nav.id,
      isSuccess,
      webErrorStatus: isSuccess ? 0 : webErrorStatus,
      httpStatusCode: nav.status,
    });
  }

  stop() {
    if (this.current) clearTimeout(this.current.failureTimer);
  }
}

module.exports = { NavigationTracker };
