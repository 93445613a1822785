// The recorder as a hook of the page: one recorder per page, its options read at their latest
// value, everything let go when the page goes away.
import { useEffect, useRef, useState, useSyncExternalStore } from 'react';
import { API_BASE_URL } from '../../core/config';
import { toast } from '../../core/notices/toast';
import { useAuthStore } from '../../core/session/authStore';
import { MeetingRecorder, type MeetingHost, type RecorderDeps, type RecorderSnapshot } from './recorder';

export function browserRecorderDeps(): RecorderDeps {
  return {
    clock: {
      setTimeout: (fn, ms) => window.setTimeout(fn, ms),
      clearTimeout: (h) => window.clearTimeout(h as number),
      setInterval: (fn, ms) => window.setInterval(fn, ms),
      clearInterval: (h) => window.clearInterval(h as number),
    },
    getUserMedia: (constraints) => {
      if (!navigator.mediaDevices?.getUserMedia) return Promise.reject(new Error('此环境不支持录音'));
      return navigator.mediaDevices.getUserMedia(constraints);
    },
    createAudioContext: (sampleRate) => new AudioContext({ sampleRate }),
    fetch: (url, init) => fetch(url, init),
    apiBase: API_BASE_URL,
    token: () => useAuthStore.getState().token,
    info: (message) => toast.info(message),
  };
}

export interface MeetingRecorderApi extends RecorderSnapshot {
  recorder: MeetingRecorder;
}

export function useMeetingRecorder(host: MeetingHost, deps?: () => RecorderDeps): MeetingRecorderApi {
  const hostRef = useRef(host);
  hostRef.current = host;
  const [recorder] = useState(
    () =>
      new MeetingRecorder(
        {
          getSocket: () => hostRef.current.getSocket(),
          reconnect: () => hostRef.current.reconnect(),
          onFinalized: (result, error) => hostRef.current.onFinalized(result, error),
        },
        (deps ?? browserRecorderDeps)(),
      ),
  );
  useEffect(() => () => recorder.dispose(), [recorder]);
  const snapshot = useSyncExternalStore(recorder.subscribe, recorder.getSnapshot);
  return { ...snapshot, recorder };
}
