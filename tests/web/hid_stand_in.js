// A stand-in for navigator.hid and one 0E8F:310D device, put into the page before its scripts run
// (DevTools' Page.addScriptToEvaluateOnNewDocument), so that the page's tests and the pacing
// benchmark drive the real page without a device or a permission prompt.
//
// Configured by the page address's query (read once, when the page starts):
//   hid-report=N    the output report's items hold N bytes (sendReport takes N; default 64)
//   hid-granted=1   the device was granted on an earlier visit (getDevices returns it)
//   hid-choose=0    the chooser returns nothing, as when the operator cancels it
//   hid-absent=1    no navigator.hid at all, as in a browser without WebHID
//   hid-name=TEXT   the device's product name (default "Stand-in flasher")
// and afterwards through window.__hidStandIn (the test changes it before it clicks):
//   failAtData      index of the data report whose sendReport rejects (null: none fails)
//   failOpen        message of a rejected open() (null: open succeeds)
//   sent            every report the device took: {reportId, bytes, called, t}, `called` when
//                   sendReport was called and `t` when its promise resolved (performance.now())
//   log()           `sent` with `bytes` in hex, for the test to read
//   attempts        sendReport calls, also the rejected ones
//   closedAt        performance.now() of the last close(), null before it
//   plug(), unplug()  fire navigator.hid's connect and disconnect events
(() => {
  const query = new URLSearchParams(location.search);
  if (query.get('hid-absent') === '1') {
    delete Navigator.prototype.hid;
    return;
  }
  const reportBytes = Number(query.get('hid-report') ?? 64);

  class StandInDevice extends EventTarget {
    constructor() {
      super();
      this.vendorId = 0x0e8f;
      this.productId = 0x310d;
      this.productName = query.get('hid-name') ?? 'Stand-in flasher';
      this.collections = [{
        usagePage: 0xff00,
        usage: 1,
        type: 1,
        children: [],
        inputReports: [],
        featureReports: [],
        outputReports: [{
          reportId: 0,
          items: [{ reportSize: 8, reportCount: reportBytes, usages: [0xff000001] }],
        }],
      }];
      this.opened = false;
      this.oninputreport = null;
    }

    async open() {
      if (standIn.failOpen !== null) {
        throw new DOMException(standIn.failOpen, 'NotAllowedError');
      }
      this.opened = true;
    }

    async close() {
      this.opened = false;
      standIn.closedAt = performance.now();
    }

    async forget() {
      standIn.granted = false;
    }

    sendReport(reportId, data) {
      const called = performance.now();
      // A copy, turned into hex only when read (log()), so that taking a report costs little.
      const bytes = new Uint8Array(data.buffer ?? data, data.byteOffset ?? 0, data.byteLength).slice();
      const dataIndex = standIn.attempts - 1;  // the first report is the command
      ++standIn.attempts;
      if (!this.opened) {
        return Promise.reject(new DOMException('The device must be opened first.',
          'InvalidStateError'));
      }
      if (standIn.failAtData !== null && dataIndex === standIn.failAtData) {
        return Promise.reject(new DOMException('Failed to write the report.', 'NetworkError'));
      }
      // Every report is taken at once: the pauses seen are the page's own.
      standIn.sent.push({ reportId, bytes, called, t: performance.now() });
      return Promise.resolve();
    }

    async sendFeatureReport() {
      throw new DOMException('The stand-in has no feature reports.', 'NotSupportedError');
    }

    async receiveFeatureReport() {
      throw new DOMException('The stand-in has no feature reports.', 'NotSupportedError');
    }
  }

  class StandInHid extends EventTarget {
    async requestDevice(options) {
      standIn.requests.push(options);
      if (query.get('hid-choose') === '0') return [];
      standIn.granted = true;
      return [device];
    }

    async getDevices() {
      return standIn.granted ? [device] : [];
    }
  }

  function hidEvent(type) {
    const event = new Event(type);
    Object.defineProperty(event, 'device', { value: device });
    return event;
  }

  const device = new StandInDevice();
  const hid = new StandInHid();
  const standIn = {
    device,
    granted: query.get('hid-granted') === '1',
    failAtData: null,
    failOpen: null,
    sent: [],
    attempts: 0,
    closedAt: null,
    requests: [],
    log() {
      return standIn.sent.map(({ reportId, bytes, called, t }) => ({
        reportId,
        bytes: Array.from(bytes, (byte) => byte.toString(16).padStart(2, '0')).join(''),
        called,
        t,
      }));
    },
    plug() { hid.dispatchEvent(hidEvent('connect')); },
    unplug() {
      device.opened = false;
      hid.dispatchEvent(hidEvent('disconnect'));
    },
  };
  window.__hidStandIn = standIn;
  Object.defineProperty(Navigator.prototype, 'hid', { get: () => hid, configurable: true });
})();
