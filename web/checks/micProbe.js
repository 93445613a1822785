// Loaded by a previewed HTML file in the desktop test: asks for the microphone from inside the
// preview's frame and reports the outcome to the parent page.
/* global navigator, parent */
navigator.mediaDevices
  .getUserMedia({ audio: true })
  .then((stream) => {
    for (const track of stream.getTracks()) track.stop();
    parent.postMessage({ kind: 'mic-probe', outcome: 'granted' }, '*');
  })
  .catch((e) => parent.postMessage({ kind: 'mic-probe', outcome: e && e.name }, '*'));
