// The sign-in form's remembered password. It is kept only as AES-GCM
// ciphertext under a key that never leaves this origin's IndexedDB (the key is
// non-extractable), so the stored text alone reveals nothing. Where IndexedDB
// or WebCrypto is missing the password is simply not remembered.

export const LOGIN_ACCOUNT_KEY = 'vyt_login_account';
export const REMEMBER_PWD_FLAG_KEY = 'vyt_login_remember_pwd';
export const REMEMBERED_PWD_KEY = 'vyt_login_pwd';

const DB_NAME = 'vyt-secrets';
const STORE_NAME = 'keys';
const KEY_ID = 'login-password';
const IV_LENGTH = 12;
const TAG_LENGTH = 16;

function cryptoApi(): SubtleCrypto {
  const subtle = globalThis.crypto?.subtle;
  if (!subtle) throw new Error('WebCrypto unavailable');
  return subtle;
}

function openDb(): Promise<IDBDatabase> {
  return new Promise((resolve, reject) => {
    if (typeof indexedDB === 'undefined') {
      reject(new Error('IndexedDB unavailable'));
      return;
    }
    const req = indexedDB.open(DB_NAME, 1);
    req.onupgradeneeded = () => {
      if (!req.result.objectStoreNames.contains(STORE_NAME)) req.result.createObjectStore(STORE_NAME);
    };
    req.onsuccess = () => resolve(req.result);
    req.onerror = () => reject(req.error ?? new Error('IndexedDB open failed'));
    req.onblocked = () => reject(new Error('IndexedDB open blocked'));
  });
}

function isCryptoKey(value: unknown): value is CryptoKey {
  return typeof CryptoKey !== 'undefined' && value instanceof CryptoKey;
}

async function readKey(db: IDBDatabase): Promise<CryptoKey | null> {
  return new Promise((resolve, reject) => {
    const req = db.transaction(STORE_NAME, 'readonly').objectStore(STORE_NAME).get(KEY_ID);
    req.onsuccess = () => resolve(isCryptoKey(req.result) ? req.result : null);
    req.onerror = () => reject(req.error ?? new Error('IndexedDB read failed'));
  });
}

// Stores `candidate` unless another key got there first; answers the key in effect.
function storeKeyOnce(db: IDBDatabase, candidate: CryptoKey): Promise<CryptoKey> {
  return new Promise((resolve, reject) => {
    const tx = db.transaction(STORE_NAME, 'readwrite');
    const store = tx.objectStore(STORE_NAME);
    let effective = candidate;
    const get = store.get(KEY_ID);
    get.onsuccess = () => {
      if (isCryptoKey(get.result)) effective = get.result;
      else store.put(candidate, KEY_ID);
    };
    tx.oncomplete = () => resolve(effective);
    tx.onerror = () => reject(tx.error ?? new Error('IndexedDB write failed'));
    tx.onabort = () => reject(tx.error ?? new Error('IndexedDB write aborted'));
  });
}

async function loadKey(create: boolean): Promise<CryptoKey> {
  const subtle = cryptoApi();
  const db = await openDb();
  try {
    const existing = await readKey(db);
    if (existing) return existing;
    if (!create) throw new Error('no key for the remembered password');
    const fresh = await subtle.generateKey({ name: 'AES-GCM', length: 256 }, false, ['encrypt', 'decrypt']);
    return await storeKeyOnce(db, fresh);
  } finally {
    db.close();
  }
}

function bytesToBase64(bytes: Uint8Array): string {
  let binary = '';
  for (let i = 0; i < bytes.length; i += 0x8000) {
    binary += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
  }
  return btoa(binary);
}

function base64ToBytes(text: string): Uint8Array<ArrayBuffer> {
  if (text.length % 4 !== 0 || !/^[A-Za-z0-9+/]*={0,2}$/.test(text)) throw new Error('not Base64');
  const binary = atob(text);
  const bytes = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; i += 1) bytes[i] = binary.charCodeAt(i);
  return bytes;
}

/** Base64 of a fresh 12-byte IV followed by the AES-GCM ciphertext of the password. */
export async function encodeRememberedPassword(password: string): Promise<string> {
  const key = await loadKey(true);
  const iv = crypto.getRandomValues(new Uint8Array(IV_LENGTH));
  const sealed = new Uint8Array(
    await cryptoApi().encrypt({ name: 'AES-GCM', iv }, key, new TextEncoder().encode(password)),
  );
  const out = new Uint8Array(IV_LENGTH + sealed.length);
  out.set(iv, 0);
  out.set(sealed, IV_LENGTH);
  return bytesToBase64(out);
}

/** Rejects when the text cannot be decrypted: not Base64, tampered, or no key. */
export async function decodeRememberedPassword(text: string): Promise<string> {
  const bytes = base64ToBytes(text);
  if (bytes.length < IV_LENGTH + TAG_LENGTH) throw new Error('remembered password too short');
  const key = await loadKey(false);
  const plain = await cryptoApi().decrypt(
    { name: 'AES-GCM', iv: bytes.subarray(0, IV_LENGTH) },
    key,
    bytes.subarray(IV_LENGTH),
  );
  return new TextDecoder('utf-8', { fatal: true }).decode(plain);
}

function readLocal(key: string): string | null {
  try {
    return localStorage.getItem(key);
  } catch {
    return null;
  }
}

function writeLocal(key: string, value: string): void {
  try {
    localStorage.setItem(key, value);
  } catch {
    // Remembering is a convenience; a full or blocked storage just forgets.
  }
}

function removeLocal(key: string): void {
  try {
    localStorage.removeItem(key);
  } catch {
    // see writeLocal
  }
}

function rememberIsOn(): boolean {
  return readLocal(REMEMBER_PWD_FLAG_KEY) === '1';
}

async function storeEncrypted(password: string): Promise<void> {
  try {
    writeLocal(REMEMBERED_PWD_KEY, await encodeRememberedPassword(password));
  } catch {
    // Never fall back to clear text; an older ciphertext would be stale now.
    removeLocal(REMEMBERED_PWD_KEY);
  }
}

export function clearRememberedPassword(): void {
  removeLocal(REMEMBER_PWD_FLAG_KEY);
  removeLocal(REMEMBERED_PWD_KEY);
}

/** After the user changed the password: keeps a remembered one current. */
export async function updateRememberedPassword(password: string): Promise<void> {
  if (!rememberIsOn()) return;
  await storeEncrypted(password);
}

/** What the sign-in form starts with; drops a remembered password it cannot decrypt. */
export async function loadRememberedLogin(): Promise<{
  account: string | null;
  remember: boolean;
  password: string | null;
}> {
  const account = readLocal(LOGIN_ACCOUNT_KEY);
  const remember = rememberIsOn();
  let password: string | null = null;
  const stored = readLocal(REMEMBERED_PWD_KEY);
  if (remember && stored !== null) {
    try {
      password = await decodeRememberedPassword(stored);
    } catch {
      removeLocal(REMEMBERED_PWD_KEY);
    }
  }
  return { account, remember, password };
}

/** After a successful sign-in. */
export async function storeRememberedLogin(account: string, password: string, remember: boolean): Promise<void> {
  writeLocal(LOGIN_ACCOUNT_KEY, account.trim());
  if (!remember) {
    clearRememberedPassword();
    return;
  }
  writeLocal(REMEMBER_PWD_FLAG_KEY, '1');
  await storeEncrypted(password);
}
