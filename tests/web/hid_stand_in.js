// A stand-in for navigator.hid and 0E8F:310D devices (one unless asked), put into the page before
// its scripts run (DevTools' Page.addScriptToEvaluateOnNewDocument) and into every worker the page
// starts, so that the page's tests and the pacing benchmark drive the real page and its transfer
// worker without a device or a permission prompt.
//
// Configured by the page address's query (read once, when the page starts):
//   hid-report=N    the output report's items hold N bytes (sendReport takes N; default 64)
//   hid-report-id=N the output report has report ID N (default 0: a device without report IDs)
//   hid-granted=1   the device was granted on an earlier visit (getDevices returns it)
//   hid-choose=0    the chooser returns nothing, as when the operator cancels it
//   hid-absent=1    no navigator.hid at all, as in a browser without WebHID
//   hid-name=TEXT   the device's product name (default "Stand-in flasher")
//   hid-devices=N   N devices alike in all but their names (the second "<name> 2"...), in this
//                   order in getDevices; hid-pick=I: the chooser returns device I (default 0)
//   hid-worker=0    workers have no navigator.hid, as in a browser that exposes WebHID to pages
//                   only
// and afterwards through window.__hidStandIn (the test changes it before it clicks):
//   failAtData      index of the data report whose sendReport rejects (null: none fails)
//   hangAtData      index of the data report whose sendReport never resolves (null: none)
//   failOpen        message of a rejected open() (null: open succeeds)
//   hangClose       close() never settles (it still counts as the close for closedAt)
//   dieAtData       index of the data report at which a worker's device ends its worker (null:
//                   never); dieHow says how: 'close' (the worker stops, silently) or 'throw'
//                   (an uncaught error, the worker's error event)
//   sent            every report a device took: {device, reportId, bytes, called, t}, `device`
//                   its index (see hid-devices), `called` when
//                   sendReport was called and `t` when its promise resolved (performance.now()
//                   of whichever side sent it: the worker's own clock for its transfers)
//   log()           `sent` with `bytes` in hex, for the test to read
//   attempts        sendReport calls, also the rejected ones
//   closedAt        performance.now() of the last close(), null before it
//   plug(), unplug()  fire navigator.hid's connect and disconnect events
//
// A worker's device is a second HIDDevice for the same stand-in device, as in a browser: every
// message the page posts to a worker is preceded by these settings (failAtData, hangAtData,
// failOpen, hangClose, dieAtData, dieHow, attempts, closedAt, and how much of `sent` the page
// still holds), and the worker's device posts its `sent`, `attempts` and `closedAt` back when it is closed or refuses to open,
// before the worker's own next message, which the page's half takes in before the page sees
// that message.
(() => {
  // Installs the stand-in on `navigatorPrototype` (Navigator's or WorkerNavigator's). Runs in the
  // page and, as its source text, in each worker: it uses nothing from around it.
  function install(navigatorPrototype, settings, onDeviceDone) {
    class StandInDevice extends EventTarget {
      constructor(index) {
        super();
        this.index = index;
        this.vendorId = 0x0e8f;
        this.productId = 0x310d;
        this.productName = index === 0 ? settings.name : `${settings.name} ${index + 1}`;
        this.collections = [{
          usagePage: 0xff00,
          usage: 1,
          type: 1,
          children: [],
          inputReports: [],
          featureReports: [],
          outputReports: [{
            reportId: settings.reportId,
            items: [{ reportSize: 8, reportCount: settings.reportBytes, usages: [0xff000001] }],
          }],
        }];
        this.opened = false;
        this.oninputreport = null;
      }

      async open() {
        if (standIn.failOpen !== null) {
          onDeviceDone(standIn);
          throw new DOMException(standIn.failOpen, 'NotAllowedError');
        }
        this.opened = true;
      }

      close() {
        this.opened = false;
        standIn.closedAt = performance.now();
        onDeviceDone(standIn);
        return standIn.hangClose ? new Promise(() => {}) : Promise.resolve();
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
        if (onDeviceDone.inWorker && standIn.dieAtData !== null && dataIndex === standIn.dieAtData) {
          if (standIn.dieHow === 'close') self.close();
          else setTimeout(() => { throw new Error('The stand-in ended its worker.'); });
          return new Promise(() => {});
        }
        if (standIn.hangAtData !== null && dataIndex === standIn.hangAtData) {
          return new Promise(() => {});
        }
        // Every report is taken at once: the pauses seen are the sender's own.
        standIn.sent.push({ device: this.index, reportId, bytes, called, t: performance.now() });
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
        if (!settings.choose) return [];
        standIn.granted = true;
        return [devices[settings.pick]];
      }

      async getDevices() {
        return standIn.granted ? [...devices] : [];
      }
    }

    function hidEvent(type) {
      const event = new Event(type);
      Object.defineProperty(event, 'device', { value: device });
      return event;
    }

    const devices = Array.from({ length: settings.devices }, (_, i) => new StandInDevice(i));
    const device = devices[0];  // the one plug() and unplug() stand for
    const hid = new StandInHid();
    const standIn = {
      device,
      granted: settings.granted,
      failAtData: null,
      hangAtData: null,
      failOpen: null,
      hangClose: false,
      dieAtData: null,
      dieHow: 'close',
      sent: [],
      attempts: 0,
      closedAt: null,
      requests: [],
      log() {
        return standIn.sent.map(({ device: index, reportId, bytes, called, t }) => ({
          device: index,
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
    Object.defineProperty(navigatorPrototype, 'hid', { get: () => hid, configurable: true });
    return standIn;
  }

  // The worker's half: its own device, its settings from the page, its record sent back.
  function inWorker(settings, install) {
    if (!settings.worker) {
      delete WorkerNavigator.prototype.hid;
      return;
    }
    const onDeviceDone = (state) => {
      const { sent, attempts, closedAt } = state;
      postMessage({ __hidStandIn: { sent, attempts, closedAt } });
    };
    onDeviceDone.inWorker = true;
    const standIn = install(WorkerNavigator.prototype, settings, onDeviceDone);
    addEventListener('message', (event) => {
      const update = event.data && event.data.__hidStandInSettings;
      if (!update) return;
      event.stopImmediatePropagation();
      const { sentLength, ...rest } = update;
      Object.assign(standIn, rest);
      standIn.sent.length = Math.min(standIn.sent.length, sentLength);
    });
  }

  const query = new URLSearchParams(location.search);
  if (query.get('hid-absent') === '1') {
    delete Navigator.prototype.hid;
    return;
  }
  const settings = {
    reportBytes: Number(query.get('hid-report') ?? 64),
    reportId: Number(query.get('hid-report-id') ?? 0),
    name: query.get('hid-name') ?? 'Stand-in flasher',
    granted: query.get('hid-granted') === '1',
    choose: query.get('hid-choose') !== '0',
    worker: query.get('hid-worker') !== '0',
    devices: Number(query.get('hid-devices') ?? 1),
    pick: Number(query.get('hid-pick') ?? 0),
  };
  const standIn = install(Navigator.prototype, settings, () => {});
  window.__hidStandIn = standIn;

  // Every worker the page starts gets the worker's half first, then the page's script: a worker
  // from a blob that installs the stand-in and imports the script by its full address (a module
  // for a module worker, importScripts for a classic one).
  const PageWorker = window.Worker;
  window.Worker = class extends PageWorker {
    constructor(url, options = {}) {
      const script = new URL(url, document.baseURI).href;
      const load = options.type === 'module' ? `await import(${JSON.stringify(script)});`
        : `importScripts(${JSON.stringify(script)});`;
      const source = `(${inWorker})(${JSON.stringify({ ...settings, granted: true })}, ` +
        `${install});\n${load}\n`;
      const blob = URL.createObjectURL(new Blob([source], { type: 'text/javascript' }));
      super(blob, options);
      this.addEventListener('message', (event) => {
        const state = event.data && event.data.__hidStandIn;
        if (!state) return;
        event.stopImmediatePropagation();
        Object.assign(standIn, state);
      });
    }

    postMessage(message, transfer) {
      const {
        failAtData, hangAtData, failOpen, hangClose, dieAtData, dieHow, attempts, closedAt,
      } = standIn;
      super.postMessage({ __hidStandInSettings: {
        failAtData, hangAtData, failOpen, hangClose, dieAtData, dieHow, attempts, closedAt,
        sentLength: standIn.sent.length,
      } });
      super.postMessage(message, transfer);
    }
  };
})();
