// Tells the service once per app session that this client runs.
import { APP_VERSION } from '../config';
import { request } from '../api/request';
import { createUuid } from '../api/uuid';
import { useAuthStore } from './authStore';

const DEVICE_ID_KEY = 'vyt-device-id';
const REPORTED_KEY = 'vyt-presence-reported';

export type Platform = 'windows' | 'macos' | 'linux' | 'unknown';

export function detectPlatform(userAgent: string): Platform {
  if (userAgent.includes('Windows')) return 'windows';
  if (userAgent.includes('Mac')) return 'macos';
  if (userAgent.includes('Linux')) return 'linux';
  return 'unknown';
}

function randomId(): string {
  try {
    return createUuid();
  } catch {
    return `${Date.now()}-${Math.random().toString(36).slice(2)}`;
  }
}

/** This installation's id, shared with the agent socket; "" when storage fails. */
export function getDeviceId(): string {
  try {
    const existing = localStorage.getItem(DEVICE_ID_KEY);
    if (existing) return existing;
    const id = randomId();
    localStorage.setItem(DEVICE_ID_KEY, id);
    return id;
  } catch {
    return '';
  }
}

let reported = false;
let inFlight: Promise<void> | null = null;

async function sendReport(): Promise<void> {
  try {
    await request('POST', '/api/client/presence', {
      version: APP_VERSION,
      platform: detectPlatform(navigator.userAgent),
      deviceId: getDeviceId(),
      launchId: randomId(),
    });
  } catch {
    // Tried again the next time someone signs in.
    return;
  }
  reported = true;
  try {
    sessionStorage.setItem(REPORTED_KEY, '1');
  } catch {
    // The in-memory flag still holds for this page.
  }
}

export function reportPresence(): Promise<void> {
  if (reported || !useAuthStore.getState().token) return Promise.resolve();
  if (inFlight) return inFlight;
  // Session storage outlives a reload of the same window, not a restart.
  try {
    if (sessionStorage.getItem(REPORTED_KEY) === '1') {
      reported = true;
      return Promise.resolve();
    }
  } catch {
    // treated as not reported
  }
  inFlight = sendReport().finally(() => {
    inFlight = null;
  });
  return inFlight;
}
