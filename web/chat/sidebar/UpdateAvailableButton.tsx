// The green arrow beside the account button while the desktop shell knows of a newer release.
import { useEffect, useState } from 'react';
import { isDesktopShell } from '../../desktop/shell';
import { showUpdateDialog, subscribeUpdate, type UpdateInfo } from '../../desktop/updater';
import { ArrowUpIcon } from './icons';

export function UpdateAvailableButton() {
  const [update, setUpdate] = useState<UpdateInfo | null>(null);

  // In a plain browser nobody hears of an update, so the button stays hidden.
  useEffect(() => (isDesktopShell() ? subscribeUpdate(setUpdate) : undefined), []);

  if (!update) return null;
  const label = `发现新版本 ${update.version}，点击更新`;
  return (
    <button type="button" className="update-available-btn" title={label} aria-label={label} onClick={showUpdateDialog}>
      <ArrowUpIcon />
      <span className="update-available-dot" />
    </button>
  );
}
