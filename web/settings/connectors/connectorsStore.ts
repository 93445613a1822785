// What the connectors panel keeps between closing and reopening: the tab and the custom-access
// form. In memory only, never persisted: the form holds a password. The panel clears it when the
// chat page that hosts it goes away.
import { create } from 'zustand';
import type { LoginMethod } from './credentialRules';

export type ConnectorsTab = 'platform' | 'custom' | 'mcp';

export interface CustomAccessForm {
  name: string;
  address: string;
  method: LoginMethod;
  account: string;
  password: string;
}

export const EMPTY_CUSTOM_FORM: CustomAccessForm = { name: '', address: '', method: 'account_pwd', account: '', password: '' };

interface ConnectorsState {
  tab: ConnectorsTab;
  custom: CustomAccessForm;
  setTab(tab: ConnectorsTab): void;
  setCustom(patch: Partial<CustomAccessForm>): void;
  reset(): void;
}

export const useConnectorsStore = create<ConnectorsState>()((set) => ({
  tab: 'platform',
  custom: EMPTY_CUSTOM_FORM,
  setTab: (tab) => set({ tab }),
  setCustom: (patch) => set((s) => ({ custom: { ...s.custom, ...patch } })),
  reset: () => set({ tab: 'platform', custom: EMPTY_CUSTOM_FORM }),
}));
