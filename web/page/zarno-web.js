// The wizard of one browser session, shown through noVNC's core. The link's fragment is the
// session's token; it goes to the gateway in the WebSocket request, never in a page request.
import RFB from './core/rfb.js';

const texts = {
  connecting: 'Verbindung wird aufgebaut …',
  ended: 'Die Sitzung ist beendet. Sie können dieses Fenster schließen.',
  inUse: 'Dieser Link ist bereits in einem anderen Browser geöffnet. ' +
         'Die Sitzung kann nur in einem Browser zugleich verwendet werden.',
  noToken: 'Dieser Link enthält keine Sitzung.',
};

const message = document.getElementById('message');
function show(text) {
  message.textContent = text;
  message.hidden = false;
  document.body.dataset.state = Object.keys(texts).find((key) => texts[key] === text) || '';
}

// What the session shows of itself, for whoever looks at the page (and the browser tests).
window.zarnoSession = { state: 'connecting', clipboard: '' };

const token = window.location.hash.slice(1);
if (!/^[A-Za-z0-9_-]{32,128}$/.test(token)) {
  window.zarnoSession.state = 'noToken';
  show(texts.noToken);
} else {
  const scheme = window.location.protocol === 'https:' ? 'wss:' : 'ws:';
  const url = `${scheme}//${window.location.host}/websockify?token=${token}`;
  const rfb = new RFB(document.getElementById('screen'), url, { shared: false });
  rfb.scaleViewport = true;
  rfb.resizeSession = false;
  rfb.showDotCursor = true;
  let refused = false;
  rfb.addEventListener('connect', () => {
    window.zarnoSession.state = 'connected';
    message.hidden = true;
    document.body.dataset.state = 'connected';
    rfb.focus();
  });
  rfb.addEventListener('securityfailure', (event) => {
    // Xvnc refuses a second browser while the first one is connected.
    refused = /in use/i.test(event.detail.reason || '');
  });
  rfb.addEventListener('disconnect', () => {
    window.zarnoSession.state = refused ? 'inUse' : 'ended';
    show(refused ? texts.inUse : texts.ended);
  });
  rfb.addEventListener('clipboard', (event) => {
    window.zarnoSession.clipboard = event.detail.text;
  });
  window.zarnoSession.rfb = rfb;
}
