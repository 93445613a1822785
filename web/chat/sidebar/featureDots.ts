// New-feature markers kept in local storage: a dot shows until the user has used the feature once.
export const FEATURE_DOT_PREFIX = 'vyt-feature-dot:';

/** Feature name and version joined by "@": a new version is a new key, so its dot shows again. */
export const FEATURE_DOT_KEYS = { works: 'works@1.4.6' } as const;

export const CONNECTOR_VISITED_KEY = 'connector-visited';

/** True while nothing is stored under the key; false when storage cannot be read (no dot then). */
export function isFeatureDotUnseen(key: string): boolean {
  try {
    return localStorage.getItem(FEATURE_DOT_PREFIX + key) === null;
  } catch {
    return false;
  }
}

export function markFeatureDotSeen(key: string): void {
  try {
    localStorage.setItem(FEATURE_DOT_PREFIX + key, String(Date.now()));
  } catch {
    // the dot hides for this run only
  }
}

/** The 连接器 entry's dot: shown unless it was used, and also when storage cannot be read. */
export function isConnectorDotShown(): boolean {
  try {
    return localStorage.getItem(CONNECTOR_VISITED_KEY) !== '1';
  } catch {
    return true;
  }
}

export function markConnectorVisited(): void {
  try {
    localStorage.setItem(CONNECTOR_VISITED_KEY, '1');
  } catch {
    // the dot hides until the next start
  }
}
