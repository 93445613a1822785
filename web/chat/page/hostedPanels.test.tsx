import { act, renderHook } from '@testing-library/react';
import { describe, expect, it } from 'vitest';
import { usePanels } from './hostedPanels';

describe('the settings page among the hosted panels', () => {
  it('counts as a covering panel while open, and closing forgets the asked tab', () => {
    const { result } = renderHook(() => usePanels());
    expect(result.current.anyOpen).toBe(false);
    act(() => result.current.openSettings('workspace'));
    expect(result.current.state.settings).toEqual({ open: true, initialTab: 'workspace' });
    // The chat page takes no system drops meanwhile.
    expect(result.current.anyOpen).toBe(true);
    act(() => result.current.closeSettings());
    expect(result.current.state.settings).toEqual({ open: false, initialTab: null });
    expect(result.current.anyOpen).toBe(false);
    act(() => result.current.openSettings());
    expect(result.current.state.settings).toEqual({ open: true, initialTab: null });
  });

  it('keeps one opener across renders, so a reply link does not open the page twice', () => {
    const { result, rerender } = renderHook(() => usePanels());
    const first = result.current.openSettings;
    rerender();
    expect(result.current.openSettings).toBe(first);
  });
});
