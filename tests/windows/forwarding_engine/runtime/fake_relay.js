// A scripted relay for the runtime DLL's own tests: speaks the wire protocol
// (../PROTOCOL.md) with no browser behind it, answering each request of the
// DLL in a fixed way so that a test under Wine sees every reply and event
// kind, and can ask for what the relay received.
//
//   node fake_relay.js --port-file FILE --frame JPEG --certificate PEM
//
// Scripted behaviour, per connection:
//   view.navigate URI        navigationStarting; for a URI a resource filter
//                            takes, webResourceRequested (the navigation goes
//                            on once the DLL has answered it); then the web
//                            messages below, a frame, and navigationCompleted
//                            (a failure for a URI with "fail" in it)
//     ... "close" in URI      windowCloseRequested instead of the messages
//     ... "badcert" in URI    serverCertificateError first, awaiting its answer
//   view.executeScript S     "record": the requests received so far, as JSON;
//                            "hang": no reply ever; "drop": the connection is
//                            cut; anything else: 42
// Ends when its standard input closes.
'use strict';
const net = require('net');
const fs = require('fs');
const crypto = require('crypto');

const args = process.argv.slice(2);
const option = (name) => {
  const at = args.indexOf(name);
  return at >= 0 ? args[at + 1] : undefined;
};
const portFile = option('--port-file');
const frameJpeg = option('--frame') ? fs.readFileSync(option('--frame')).toString('base64') : '';
const certificatePem = option('--certificate') ? fs.readFileSync(option('--certificate'), 'utf8') : '';
const token = crypto.randomBytes(16).toString('hex');

function wildcard(pattern) {
  const escaped = pattern.replace(/[.+?^${}()|[\]\\]/g, '\\$&').replace(/\*/g, '.*');
  return new RegExp('^' + escaped + '$');
}

function serve(socket) {
  let buffer = '';
  let greeted = false;
  let nextView = 1;
  let nextRequest = 1;
  let nextNavigation = 1;
  let nextCertificate = 1;
  const record = [];
  const filters = [];
  const waiting = new Map(); // requestId or certificate eventId -> what goes on after its answer

  const send = (message) => socket.write(JSON.stringify(message) + '\n');
  const emit = (event, params) => send({ event, params });

  function finishNavigation(view, navigationId, uri) {
    if (uri.includes('close')) {
      emit('windowCloseRequested', { view });
      return;
    }
    emit('webMessage', { view, source: uri, messageJson: JSON.stringify('posted from ' + uri) });
    emit('webMessage', { view, source: uri, messageJson: JSON.stringify({ notA: 'string' }) });
    if (frameJpeg) emit('frame', { view, jpegBase64: frameJpeg, width: 40, height: 30 });
    const failed = uri.includes('fail');
    emit('navigationCompleted', {
      view, navigationId, isSuccess: !failed, webErrorStatus: failed ? 9 : 0, httpStatusCode: failed ? 0 : 200,
    });
  }

  function navigate(view, uri) {
    const navigationId = nextNavigation++;
    emit('navigationStarting', { view, navigationId, uri, isUserInitiated: false, isRedirected: false });
    const load = () => {
      if (filters.some((f) => f.view === view && f.regex.test(uri))) {
        const requestId = 'r' + nextRequest++;
        waiting.set(requestId, () => finishNavigation(view, navigationId, uri));
        emit('webResourceRequested', {
          view, requestId, uri, method: 'GET', headers: { Accept: 'text/html', 'X-Test': 'yes' }, context: 1,
        });
      } else {
        finishNavigation(view, navigationId, uri);
      }
    };
    if (uri.includes('badcert')) {
      const eventId = nextCertificate++;
      waiting.set('cert' + eventId, load);
      emit('serverCertificateError', {
        view, eventId, uri, errorStatus: 6, certificatePem, issuerChainPem: [certificatePem],
      });
    } else {
      load();
    }
  }

  function handle(message) {
    const { id, method } = message;
    const params = message.params || {};
    record.push({ method, params });
    const reply = (result) => send({ id, result });
    if (!greeted) {
      if (method !== 'hello' || params.token !== token) {
        send({ id, error: { hresult: -2147024891, message: 'wrong token' } });
        socket.end();
        return;
      }
      greeted = true;
      reply({ browserVersion: 'fake 1.0' });
      return;
    }
    switch (method) {
      case 'environment.open': return reply({ browserVersion: 'fake 1.0' });
      case 'view.create': return reply({ view: nextView++ });
      case 'view.addScript': return reply({ scriptId: 'script-' + record.length });
      case 'view.addResourceFilter':
        filters.push({ view: params.view, regex: wildcard(params.uri) });
        return reply({});
      case 'view.navigate':
        reply({});
        return navigate(params.view, params.uri);
      case 'view.executeScript':
        if (params.script === 'hang') return undefined;
        if (params.script === 'drop') return socket.destroy();
        return reply({ resultJson: params.script === 'record' ? JSON.stringify(record) : '42' });
      case 'resource.respond':
      case 'resource.continue': {
        reply({});
        const next = waiting.get(params.requestId);
        waiting.delete(params.requestId);
        return next && next();
      }
      case 'certificate.answer': {
        reply({});
        const next = waiting.get('cert' + params.eventId);
        waiting.delete('cert' + params.eventId);
        return params.action === 'alwaysAllow' && next ? next() : undefined;
      }
      default: return reply({});
    }
  }

  socket.setEncoding('utf8');
  socket.on('data', (chunk) => {
    buffer += chunk;
    for (let end; (end = buffer.indexOf('\n')) >= 0;) {
      const line = buffer.slice(0, end);
      buffer = buffer.slice(end + 1);
      handle(JSON.parse(line));
    }
  });
  socket.on('error', () => {});
}

const server = net.createServer(serve);
server.listen(0, '127.0.0.1', () => {
  fs.writeFileSync(portFile, `${server.address().port} ${token}\n`, { mode: 0o600 });
});
process.stdin.on('end', () => process.exit(0));
process.stdin.resume();
